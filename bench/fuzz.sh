#!/usr/bin/env bash
# Runs every fuzz target in parallel for SECONDS (default 60) from its seed corpus, with its
# dictionary, and prints per target the executions, the executions per second and the
# coverage (edges and features) libFuzzer reached. New inputs go to build/fuzz-runs/TARGET;
# crashes are left there as crash-* files and make the script fail.
#
# usage: bench/fuzz.sh [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
fuzz="$here/build/fuzz"
runs="$here/build/fuzz-runs"

CXX=clang++ cmake -S "$here" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSPLICEWELL_FUZZ=ON -DSPLICEWELL_BENCH=OFF >/dev/null
targets=$(ctest --test-dir "$fuzz" -N -L fuzz | sed -n 's/.*Test *#[0-9]*: \(.*\)_smoke$/\1/p')
# shellcheck disable=SC2086
cmake --build "$fuzz" --target $targets >/dev/null

pids=()
for t in $targets; do
  mkdir -p "$runs/$t"
  dict=()
  case $t in
    fuzz_riff) dict=(-dict="$here/tests/fuzz/riff.dict") ;;
    fuzz_wav) dict=(-dict="$here/tests/fuzz/wav.dict") ;;
    fuzz_cuesheet) dict=(-dict="$here/tests/fuzz/cuesheet.dict") ;;
  esac
  (cd "$runs/$t" && "$fuzz/tests/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 \
       "${dict[@]}" "$runs/$t" "$here/tests/fuzz/corpus/$t" >"$runs/$t.log" 2>&1) &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done

printf '%-16s %12s %10s %8s %8s\n' target executions exec/s edges features
for t in $targets; do
  log="$runs/$t.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-16s %12s %10s %8s %8s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}"
done
if [ "$failed" -ne 0 ]; then
  echo "a target failed: see $runs/*.log and the crash-* files beside them" >&2
  exit 1
fi
