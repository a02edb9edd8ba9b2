#!/usr/bin/env bash
# Recording through the editor's window at the highest rate Recording Properties lists (76440 Hz),
# stereo 16-bit, from a private PulseAudio null sink fed at real time by pacat, with the window
# sweeping and metering and the splits found while recording on: record_window_bench run RUNS
# times per case, each case's medians printed with the load average. The cases: the window's
# own repainting with the fixed-level finder; the same with the views, the meter and the track
# list also repainted every 16 ms; and that with the finder relative to the noise floor (the
# mode that finds this side's gaps). Bytes missing or foreign must be 0 in every run.
#
#   bench/record_window_bench.sh
#
# Environment:
#   RUNS          runs per case (default 3)
#   SECONDS_SIDE  length of the generated side in seconds (default 75)
#   BENCH         the record_window_bench to run; by default built in Release into build/bench
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
if [[ -z ${DISPLAY:-} && -z ${SW_RECORD_WINDOW_XVFB:-} ]] && command -v xvfb-run >/dev/null; then
  SW_RECORD_WINDOW_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
runs=${RUNS:-3}
seconds=${SECONDS_SIDE:-75}
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
[[ -n ${BENCH:-} ]] || BENCH=$(bench_build record_window_bench)/bench/record_window_bench

# field LINE NAME: the value after NAME in a result line.
field() { awk -v k="$2" '{ for (i = 1; i < NF; ++i) if ($i == k) { print $(i + 1); exit } }' <<<"$1"; }

failures=0
printf '%-28s %8s %8s %14s %12s %14s %6s  %s\n' case missing foreign "rec s/min" "main s/min" \
  "process s/min" splits "load (1 5 15 min, each run)"
for c in "0 fixed" "16 fixed" "16 relative"; do
  read -r repaint mode <<<"$c"
  rec=() main=() process=() loads=() missing=0 foreign=0 splits=""
  for ((r = 0; r < runs; ++r)); do
    line=$("$BENCH" "$seconds" "$repaint" "$mode" 2>/dev/null) || failures=$((failures + 1))
    [[ -n $line ]] || { echo "run failed: repaint $repaint $mode" >&2; continue; }
    missing=$((missing + $(field "$line" missing)))
    foreign=$((foreign + $(field "$line" foreign)))
    rec+=("$(field "$line" rec-thread)")
    main+=("$(field "$line" main)")
    process+=("$(field "$line" process)")
    splits=$(field "$line" live-splits)
    loads+=("$(sed 's/.*load //' <<<"$line" | tr ' ' '/')")
  done
  (( ${#rec[@]} > 0 )) || continue
  label="repaint ${repaint} ms, $mode"
  (( repaint == 0 )) && label="own repaint, $mode"
  printf '%-28s %8s %8s %14s %12s %14s %6s  %s\n' "$label" "$missing" "$foreign" \
    "$(printf '%s\n' "${rec[@]}" | median)" "$(printf '%s\n' "${main[@]}" | median)" \
    "$(printf '%s\n' "${process[@]}" | median)" "$splits" "${loads[*]}"
done
echo "(CPU: medians of $runs runs, seconds per minute of audio; missing and foreign: bytes, all runs)"
exit $(( failures > 0 ))
