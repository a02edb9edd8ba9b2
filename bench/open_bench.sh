#!/usr/bin/env bash
# Opening a large WAV file, as the editor and `splicewell-cli info` do (one read of the data
# chunk in blocks of 256 sectors on up to four threads, each its own run of blocks, one peak
# scan per sector), timed against `cat FILE >
# /dev/null` on the same page-cached file, and the peak memory of splicewell-cli.
#
#   bench/open_bench.sh
#
# Environment:
#   BENCH_DIR       scratch folder for the test files (default /tmp/splicewell-bench); the
#                   1 GiB file is made once and kept there for later runs
#   RUNS            timed runs of each command (default 7, at least 5)
#   SPLICEWELL_CLI  the splicewell-cli to measure; by default it is built in Release into
#                   build/bench of this repository
#   MAXRSS          the helper that measures peak memory where GNU time is missing (built
#                   with splicewell-cli by default)
#   FORMAT          the test files' samples: cd (44100 Hz 16-bit, the default), 24-96
#                   (96 kHz 24-bit) or float-96 (96 kHz 32-bit float); stereo noise in each
#
# Prints the median times, their ratio (target: at most 0.50 times cat) and the peak
# resident set of splicewell-cli for the large file and for a small one: the difference
# should be about the difference of their peak tables (4 bytes a sector), whatever the size.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench_dir=${BENCH_DIR:-/tmp/splicewell-bench}
runs=${RUNS:-7}
(( runs >= 5 )) || { echo "RUNS must be at least 5" >&2; exit 2; }

if [[ -z ${SPLICEWELL_CLI:-} || ( -z ${MAXRSS:-} && ! -x /usr/bin/time ) ]]; then
  build="$here/build/bench"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPLICEWELL_TESTS=OFF \
        -DSPLICEWELL_BENCH=ON >/dev/null
  cmake --build "$build" --target splicewell-cli sw_maxrss >/dev/null
  SPLICEWELL_CLI=${SPLICEWELL_CLI:-$build/src/apps/cli/splicewell-cli}
  MAXRSS=${MAXRSS:-$build/bench/sw_maxrss}
fi
cli=$SPLICEWELL_CLI

mkdir -p "$bench_dir"
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"


case ${FORMAT:-cd} in
  cd) header=(1 44100 16) name=44100-16 ;;
  24-96) header=(1 96000 24) name=96000-24 ;;
  float-96) header=(3 96000 32) name=96000-float ;;
  *) echo "FORMAT must be cd, 24-96 or float-96" >&2; exit 2 ;;
esac
big="$bench_dir/open-1gib-$name-stereo.wav"
small="$bench_dir/open-1mib-$name-stereo.wav"
big_bytes=$((1 << 30))
if [[ ! -f $big || $(stat -c %s "$big") -ne $((big_bytes + 44)) ]]; then
  echo "Making $big (once) ..."
  make_wav "$big" "$big_bytes" "${header[@]}"
fi
[[ -f $small ]] || make_wav "$small" $((1 << 20)) "${header[@]}"

"$cli" info "$big" >/dev/null  # a refused file ends the script here
cat "$big" >/dev/null          # into the page cache


cat_times=() cli_times=()
for ((i = 0; i < runs; ++i)); do
  t0=$(now); cat "$big" >/dev/null; t1=$(now)
  cat_times+=("$(elapsed "$t0" "$t1")")
  t0=$(now); "$cli" info "$big" >/dev/null; t1=$(now)
  cli_times+=("$(elapsed "$t0" "$t1")")
done
cat_median=$(printf '%s\n' "${cat_times[@]}" | median)
cli_median=$(printf '%s\n' "${cli_times[@]}" | median)
ratio=$(awk -v a="$cli_median" -v b="$cat_median" 'BEGIN { printf "%.2f", a / b }')

# peak_rss FILE: KiB of splicewell-cli info FILE at its peak.
peak_rss() {
  local out
  out=$(mktemp)
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f %M -o "$out" "$cli" info "$1" >/dev/null
  else
    "$MAXRSS" "$cli" info "$1" >/dev/null 2>"$out"
  fi
  tail -n 1 "$out"
  rm -f "$out"
}
sectors_of() { "$cli" info "$1" | awk -F': ' '$1 == "sectors" { print $2 }'; }
big_rss=$(peak_rss "$big")
small_rss=$(peak_rss "$small")
big_table=$(( $(sectors_of "$big") * 4 / 1024 ))
small_table=$(( $(sectors_of "$small") * 4 / 1024 ))

echo "file:             $big ($((big_bytes >> 20)) MiB of data, page-cached)"
echo "runs:             $runs of each, alternating"
echo "cat median:       ${cat_median} s   (${cat_times[*]})"
echo "info median:      ${cli_median} s   (${cli_times[*]})"
echo "ratio info/cat:   ${ratio}   (target: at most 0.50)"
echo "max RSS, 1 GiB:   ${big_rss} KiB   (peak table ${big_table} KiB)"
echo "max RSS, 1 MiB:   ${small_rss} KiB   (peak table ${small_table} KiB)"
echo "RSS difference:   $((big_rss - small_rss)) KiB" \
     "  (table difference $((big_table - small_table)) KiB)"
if awk -v r="$ratio" 'BEGIN { exit !(r <= 0.50) }'; then
  echo "target met"
else
  echo "target NOT met"
fi
