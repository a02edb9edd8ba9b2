#!/usr/bin/env bash
# The copy paths one thread could take for an export (bench/copy_paths.cpp: read and write in
# blocks of several sizes, copy_file_range per track, the same with page-congruent offsets, a
# mapped source, splice through a pipe per block as the export does), each against `cp` of
# the same page-cached 1 GiB file into the same folder: what the export's loop is held against
# before any of them goes into the program.
#
#   bench/copy_paths_bench.sh
#
# Environment: BENCH_DIR (default /tmp/splicewell-bench; the 1 GiB file open_bench.sh makes),
# RUNS (default 9, at least 5), TRACKS (default 20), COPY_PATHS (the sw_copy_paths to run; by
# default built in Release into build/bench). Each round runs every command once, in turn,
# with the outputs removed and the disk synced before each; each ratio is the median of the
# rounds' ratios. The load average is printed with the figures.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench_dir=${BENCH_DIR:-/tmp/splicewell-bench}
runs=${RUNS:-9}
tracks=${TRACKS:-20}
(( runs >= 5 )) || { echo "RUNS must be at least 5" >&2; exit 2; }
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
[[ -n ${COPY_PATHS:-} ]] || COPY_PATHS=$(bench_build sw_copy_paths)/bench/sw_copy_paths
mkdir -p "$bench_dir"

big="$bench_dir/open-1gib-44100-16-stereo.wav"
ensure_wav "$big" "$(data_bytes 1)"
out=$(mktemp -d "$bench_dir/copy-paths-out.XXXXXX")
trap 'rm -rf "$out"' EXIT
before_run() { rm -rf "${out:?}"/*; sync; }  # for time_of

paths=("rw 940800" "rw 470400" "rw 2822400" "cfr" "cfr-congruent" "mmap 940800" "splice 940800")
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)   cores: $(nproc)"
cat "$big" >/dev/null
cp_t=()
declare -A ratios
for ((i = 0; i < runs; ++i)); do
  c=$(time_of warm "$big" cp "$big" "$out/copy.wav")
  cp_t+=("$c")
  for path in "${paths[@]}"; do
    read -r mode block <<<"$path"
    t=$(time_of warm "$big" "$COPY_PATHS" "$mode" "$big" "$out" "$tracks" ${block:+"$block"})
    ratios[$path]+="$(ratio "$t" "$c") "
  done
done
echo
echo "file:                $big (warm cache), $tracks tracks; $runs rounds"
show_times "cp median:" "${cp_t[@]}"
for path in "${paths[@]}"; do
  # shellcheck disable=SC2086
  show_ratio "$path / cp:" "median of the rounds' ratios" ${ratios[$path]}
done
echo "load average now:    $(cut -d' ' -f1-3 /proc/loadavg)"
