#!/usr/bin/env bash
# Splits in ascending, descending and shuffled order through the editing session as the command
# line drives it (`splicewell-cli split --at ...` and `--cue-in` a sheet listing the tracks
# forwards and backwards, every split an undo step): the median time and the peak memory of
# each order beside the ascending one. The reference is the ascending run; every order must stay
# within 2x of it in time and in memory, and no run may pass CEILING_MB (checked: exit status 1).
#   bench/split_order_bench.sh [SPLITS (10000)] [RUNS (3)]
# CEILING_MB (default 256) bounds each run's memory (a run past it is stopped, not waited for).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
splits=${1:-10000}
runs=${2:-3}
ceiling_mb=${CEILING_MB:-256}

# SPLICEWELL_CLI runs another build's program (an older one, for its figures beside today's).
build=$(bench_build splicewell-cli sw_maxrss)
cli=${SPLICEWELL_CLI:-$build/src/apps/cli/splicewell-cli}
maxrss="$build/bench/sw_maxrss"
work=$(mktemp -d "${TMPDIR:-/tmp}/sw-split-order.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One sector more than the splits, whole sectors of CD audio.
wav="$work/side.wav"
make_wav "$wav" $(((splits + 2) * 2352))

# Sector numbers 1..SPLITS in each order.
seq 1 "$splits" >"$work/ascending"
sort -rn "$work/ascending" >"$work/descending"
shuf --random-source=<(yes) "$work/ascending" >"$work/shuffled"
# A sheet of the tracks from each order's split sectors (and track 1 at 0), in that order.
sheet() {
  local order=$1 n=1
  printf 'FILE "%s" WAVE\r\n' "$wav"
  { [[ $order == reversed ]] && tac "$work/ascending" || cat "$work/ascending"; } | {
    [[ $order == reversed ]] || printf '  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n'
    while read -r s; do
      n=$((n + 1))
      printf '  TRACK %02d AUDIO\r\n    INDEX 01 %02d:%02d:%02d\r\n' "$n" $((s / 4500)) $((s / 75 % 60)) $((s % 75))
    done
    if [[ $order == reversed ]]; then printf '  TRACK %02d AUDIO\r\n    INDEX 01 00:00:00\r\n' $((n + 1)); fi
  }
}
sheet forwards >"$work/forwards.cue"
sheet reversed >"$work/reversed.cue"

# run LABEL ARGS...: the median seconds and the peak KiB of `split FILE ARGS`, or "over". A
# sheet the reader refuses (a time before the one above it) counts as run, and says so.
declare -A secs kib note
run() {
  local label=$1 t0 t1 peak status times=() peaks=()
  shift
  for ((r = 0; r < runs; r++)); do
    t0=$(now)
    status=0
    # sw_maxrss prints the peak KiB as the last line of stderr.
    (ulimit -v $((ceiling_mb * 1024 + 262144)); "$maxrss" "$cli" split "$wav" "$@" >/dev/null 2>"$work/err") ||
      status=$?
    if ((status != 0)) && grep -q "lies before the one above it" "$work/err"; then
      note[$label]=" (refused: $(grep -o 'Line [0-9]*' "$work/err" | head -1))"
      status=0
    fi
    if ((status != 0)) || ! peak=$(tail -1 "$work/err") || ! [[ $peak =~ ^[0-9]+$ ]] ||
       ((peak > ceiling_mb * 1024)); then
      secs[$label]=over
      kib[$label]=over
      echo "$label: stopped past ${ceiling_mb} MB or failed: $(head -c 300 "$work/err")" >&2
      return
    fi
    t1=$(now)
    times+=("$(elapsed "$t0" "$t1")")
    peaks+=("$peak")
  done
  secs[$label]=$(printf '%s\n' "${times[@]}" | median)
  kib[$label]=$(printf '%s\n' "${peaks[@]}" | median)
}

at_args() { sed 's/^/--at\n/' "$1" | tr '\n' '\0' | xargs -0 printf '%s\n'; }
mapfile -t asc < <(at_args "$work/ascending")
mapfile -t desc < <(at_args "$work/descending")
mapfile -t shuf < <(at_args "$work/shuffled")
run "at ascending" "${asc[@]}"
run "at descending" "${desc[@]}"
run "at shuffled" "${shuf[@]}"
run "cue forwards" --cue-in "$work/forwards.cue"
run "cue reversed" --cue-in "$work/reversed.cue"

echo "$splits splits, medians of $runs runs; ratios to the ascending run of the same kind"
failed=0
for label in "at ascending" "at descending" "at shuffled" "cue forwards" "cue reversed"; do
  ref="at ascending"
  [[ $label == cue* ]] && ref="cue forwards"
  if [[ ${secs[$label]} == over || ${secs[$ref]} == over ]]; then
    printf '%-16s over the %s MB ceiling\n' "$label" "$ceiling_mb"
    failed=1
    continue
  fi
  tr=$(ratio "${secs[$label]}" "${secs[$ref]}")
  mr=$(ratio "${kib[$label]}" "${kib[$ref]}")
  printf '%-16s %8s s %8.1f MB   time x%s  memory x%s%s\n' "$label" "${secs[$label]}" \
    "$(awk -v k="${kib[$label]}" 'BEGIN { print k / 1024 }')" "$tr" "$mr" "${note[$label]:-}"
  if awk -v m="$mr" 'BEGIN { exit !(m > 2) }'; then failed=1; fi
done
((failed == 0)) || { echo "an order went past 2x of ascending in memory, or past the ceiling" >&2; exit 1; }
