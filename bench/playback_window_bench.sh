#!/usr/bin/env bash
# Playback while the thread that drives the engine (the window's stand-in) is busy: the cases
# below, each played PLAY_SECONDS into a private PulseAudio null sink, RUNS times; the breaks
# in what the sink played (all runs; target 0) and the median of the audio heard. With
# REFERENCE set to another build's playback_window_bench (say, of an earlier commit), it runs
# beside ours, case by case, in the same load.
#
#   bench/playback_window_bench.sh
#
# Environment:
#   RUNS          runs per case (default 3)
#   PLAY_SECONDS  seconds played per run (default 60)
#   BENCH         the playback_window_bench to run; by default built in Release into build/bench
#   REFERENCE     a playback_window_bench to run beside it
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-3}
seconds=${PLAY_SECONDS:-60}
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
[[ -n ${BENCH:-} ]] || BENCH=$(bench_build playback_window_bench)/bench/playback_window_bench

# field LINE NAME: the value after NAME in a result line.
field() { awk -v k="$2" '{ for (i = 1; i < NF; ++i) if ($i == k) { print $(i + 1); exit } }' <<<"$1"; }

# run_case BENCH BUSY PERIOD CORES: "BREAKS HEARD" over the runs (breaks summed, heard median).
run_case() {
  local bench=$1 busy=$2 period=$3 cores=$4 line breaks=0 heard=()
  for ((r = 0; r < runs; ++r)); do
    line=$("$bench" "$seconds" "$busy" "$period" "$cores" 2>/dev/null) || true
    [[ -n $line ]] || { echo "run failed: $bench $busy $period $cores" >&2; continue; }
    breaks=$((breaks + $(field "$line" breaks)))
    heard+=("$(field "$line" heard)")
  done
  echo "$breaks $(printf '%s\n' "${heard[@]:-0}" | median)"
}

printf '%-44s %14s %10s' case breaks "heard s"
[[ -n ${REFERENCE:-} ]] && printf ' %16s %12s' "reference brk" "ref heard s"
printf '\n'
for c in "200 1000 0" "200 1000 all" "9000 10000 0"; do
  read -r busy period cores <<<"$c"
  label="busy ${busy} ms of every ${period} ms, ${cores} cores busy"
  read -r breaks heard <<<"$(run_case "$BENCH" "$busy" "$period" "$cores")"
  printf '%-44s %14s %10s' "$label" "$breaks" "$heard"
  if [[ -n ${REFERENCE:-} ]]; then
    read -r breaks heard <<<"$(run_case "$REFERENCE" "$busy" "$period" "$cores")"
    printf ' %16s %12s' "$breaks" "$heard"
  fi
  printf '\n'
done
echo "(${seconds} s a run, $runs runs a case; breaks: all runs together, target 0; heard: median)"
