#!/usr/bin/env bash
# Converted track export: a page-cached 1 GiB 96 kHz 24-bit stereo recording (pink noise, so
# FLAC has something to find) cut into 20 tracks and written by `splicewell-cli split
# --export` as CD audio, as FLAC at its own format and as FLAC at CD format, each timed against
# sox doing the same conversion of the whole file in one go (`rate -h` at 44100 with its
# dither to 16 bits; FLAC at sox's default level 5).
#
#   bench/convert_bench.sh
#
# Environment:
#   BENCH_DIR  scratch folder (default /tmp/splicewell-bench); the recording is made once and
#              kept there
#   RUNS       timed runs of each command (default 1: one run gives the ratio; more give
#              medians)
#   CLI        the splicewell-cli to run; by default it is built in Release into build/bench
#   FORMATS    the --export-format values to time (default "cd flac flac-cd")
#
# Outputs are removed, and the disk synced, before every timed run. Prints the median times
# and the ratio of ours to sox's for each format.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench_dir=${BENCH_DIR:-/tmp/splicewell-bench}
runs=${RUNS:-1}
tracks=20
command -v sox >/dev/null || { echo "sox is needed" >&2; exit 2; }

if [[ -z ${CLI:-} ]]; then
  build="$here/build/bench"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPLICEWELL_TESTS=OFF \
        -DSPLICEWELL_BENCH=ON >/dev/null
  cmake --build "$build" --target splicewell-cli >/dev/null
  CLI=$build/src/apps/cli/splicewell-cli
fi

mkdir -p "$bench_dir"
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"

# 1864 s: the most whole seconds in 1 GiB of data (1073664000 bytes).
frames=$((1864 * 96000))
big="$bench_dir/convert-1gib-96000-24-stereo.wav"
if [[ ! -f $big ]] || ! "$CLI" info "$big" 2>/dev/null | grep -qx "data_size: $((frames * 6))"; then
  echo "Making $big (once) ..."
  sox -V1 -n -r 96000 -b 24 -c 2 "$big.part.wav" synth 1864 pinknoise vol 0.3
  mv "$big.part.wav" "$big"
fi
out="$bench_dir/convert-out"
rm -rf "$out"
mkdir -p "$out"
cat "$big" >/dev/null  # into the page cache

clean() { rm -f "$out"/*; sync; }

sectors=$(("$frames" / 1280))
at_args=()
for ((k = 1; k < tracks; ++k)); do at_args+=(--at "$((sectors * k / tracks))"); done

declare -A ours theirs
ours_cmd() { "$CLI" split "$big" "${at_args[@]}" --export "$out" --export-format "$1" >/dev/null; }
sox_cmd() {
  case $1 in
    cd) sox -V1 "$big" -b 16 "$out/sox.wav" rate -h 44100 ;;
    flac) sox -V1 "$big" -C 5 "$out/sox.flac" ;;
    flac-cd) sox -V1 "$big" -b 16 -C 5 "$out/sox.flac" rate -h 44100 ;;
  esac
}

for format in ${FORMATS:-cd flac flac-cd}; do
  a=() b=()
  for ((i = 0; i < runs; ++i)); do
    clean
    t0=$(now); ours_cmd "$format"; t1=$(now)
    a+=("$(elapsed "$t0" "$t1")")
    if (( i == 0 )); then
      written=$(find "$out" -name '*.wav' -o -name '*.flac' | wc -l)
      (( written == tracks )) || { echo "$format: $written files written, not $tracks" >&2; exit 1; }
      ours_bytes=$(du -cb "$out" | tail -1 | cut -f1)
    fi
    clean
    t0=$(now); sox_cmd "$format"; t1=$(now)
    b+=("$(elapsed "$t0" "$t1")")
    (( i == 0 )) && sox_bytes=$(du -cb "$out" | tail -1 | cut -f1)
  done
  ours[$format]=$(printf '%s\n' "${a[@]}" | median)
  theirs[$format]=$(printf '%s\n' "${b[@]}" | median)
  printf '%-8s splicewell-cli %8.2f s (%s bytes)   sox %8.2f s (%s bytes)   ratio %.2f\n' \
    "$format" "${ours[$format]}" "$ours_bytes" "${theirs[$format]}" "$sox_bytes" \
    "$(awk -v a="${ours[$format]}" -v b="${theirs[$format]}" 'BEGIN { print a / b }')"
done
clean
