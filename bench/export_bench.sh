#!/usr/bin/env bash
# Track export, as Save does it (one 940800-byte buffer, one read and one write per block,
# a 44-byte header per file, each file's space set aside before its first block): a page-cached 1 GiB document cut into 20 checked tracks and
# written into a folder, timed against `cp` of the same file into the same folder.
#
#   bench/export_bench.sh
#
# Environment:
#   BENCH_DIR     scratch folder (default /tmp/splicewell-bench); the 1 GiB file is made once
#                 and kept there for later runs (open_bench.sh uses the same one)
#   RUNS          timed runs of each command (default 7, at least 5)
#   TRACKS        tracks to cut the document into (default 20)
#   EXPORT_BENCH  the sw_export_bench to run; by default it is built in Release into
#                 build/bench of this repository
#
# Outputs are removed, and the disk synced, before every timed run, so no run pays for the
# write-back of another. Prints the median times and their ratio (target: at most 1.00
# times cp).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench_dir=${BENCH_DIR:-/tmp/splicewell-bench}
runs=${RUNS:-7}
tracks=${TRACKS:-20}
(( runs >= 5 )) || { echo "RUNS must be at least 5" >&2; exit 2; }

if [[ -z ${EXPORT_BENCH:-} ]]; then
  build="$here/build/bench"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPLICEWELL_TESTS=OFF \
        -DSPLICEWELL_BENCH=ON >/dev/null
  cmake --build "$build" --target sw_export_bench splicewell-cli >/dev/null
  EXPORT_BENCH=$build/bench/sw_export_bench
  CLI=${CLI:-$build/src/apps/cli/splicewell-cli}
fi
CLI=${CLI:-splicewell-cli}

mkdir -p "$bench_dir"
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"


big="$bench_dir/open-1gib-44100-16-stereo.wav"
big_bytes=$((1 << 30))
if [[ ! -f $big || $(stat -c %s "$big") -ne $((big_bytes + 44)) ]]; then
  echo "Making $big (once) ..."
  make_wav "$big" "$big_bytes"
fi
out="$bench_dir/export-out"
rm -rf "$out"
mkdir -p "$out"

cat "$big" >/dev/null  # into the page cache

clean() { rm -f "$out"/*; sync; }

# One export first, untimed, to check it writes what it should: TRACKS files whose data add
# up to the document's, each 44 bytes of header more.
"$EXPORT_BENCH" "$big" "$out" "$tracks"
written=$(find "$out" -name '*.wav' | wc -l)
total=$(find "$out" -name '*.wav' -printf '%s\n' | awk '{ s += $1 } END { print s }')
if (( written != tracks || total != big_bytes + 44 * tracks )); then
  echo "export wrote $written files of $total bytes; expected $tracks of $((big_bytes + 44 * tracks))" >&2
  exit 1
fi

# The same cut through the command line: --at for each split, in sectors, then --export.
sectors=$((big_bytes / 2352))
at_args=()
for ((k = 1; k < tracks; ++k)); do at_args+=(--at "$((sectors * k / tracks))"); done

cp_times=() export_times=() cli_times=()
for ((i = 0; i < runs; ++i)); do
  clean
  t0=$(now); cp "$big" "$out/copy.wav"; t1=$(now)
  cp_times+=("$(elapsed "$t0" "$t1")")
  clean
  t0=$(now); "$EXPORT_BENCH" "$big" "$out" "$tracks"; t1=$(now)
  export_times+=("$(elapsed "$t0" "$t1")")
  clean
  t0=$(now); "$CLI" split "$big" "${at_args[@]}" --export "$out" >/dev/null; t1=$(now)
  cli_times+=("$(elapsed "$t0" "$t1")")
done
clean
cp_median=$(printf '%s\n' "${cp_times[@]}" | median)
export_median=$(printf '%s\n' "${export_times[@]}" | median)
ratio=$(awk -v a="$export_median" -v b="$cp_median" 'BEGIN { printf "%.2f", a / b }')
cli_median=$(printf '%s\n' "${cli_times[@]}" | median)
cli_ratio=$(awk -v a="$cli_median" -v b="$cp_median" 'BEGIN { printf "%.2f", a / b }')

echo "file:             $big ($((big_bytes >> 20)) MiB of data, page-cached)"
echo "tracks:           $tracks, all checked, written into $out"
echo "runs:             $runs of each, alternating"
echo "cp median:        ${cp_median} s   (${cp_times[*]})"
echo "export median:    ${export_median} s   (${export_times[*]})"
echo "ratio export/cp:  ${ratio}   (target: at most 1.00)"
echo "cli median:       ${cli_median} s   (${cli_times[*]})"
echo "ratio cli/cp:     ${cli_ratio}   (splicewell-cli split --at x$((tracks - 1)) --export: no action needs"
echo "                  the peak table, so the export is the file's one read)"
if awk -v r="$ratio" 'BEGIN { exit !(r <= 1.00) }'; then
  echo "target met"
else
  echo "target NOT met"
fi
