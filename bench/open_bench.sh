#!/usr/bin/env bash
# Opening a large WAV file, as `splicewell-cli info` does it (one read of the data chunk in
# blocks of 256 sectors on up to six threads, each its own run of blocks, one pass over each
# sector for its peak and levels), against `cat FILE > /dev/null` of the same file; and the editor started with the
# file, from the process's start to both wave views painted (SPLICEWELL_EXIT_AFTER_PAINT=1:
# the time its "painted:" line reaches the script; the time to its exit beside it), against
# `info` (to its exit), and Qt's own floor beside it (sw_qt_floor: a bare main window shown
# and painted, measured the same way). Warm (page-cached) and cold (the file evicted from the
# page cache before every command), on 1 GiB (and 4 GiB with SIZES="1 4"), with the peak
# memory of each program.
#
#   bench/open_bench.sh
#
# Environment:
#   BENCH_DIR       scratch folder for the test files (default /tmp/splicewell-bench); the
#                   files are made once and kept there for later runs
#   RUNS            rounds (default 7, at least 5)
#   SIZES           sizes in GiB to measure (default "1")
#   CACHES          "warm", "cold" or both (default "warm cold")
#   SPLICEWELL_CLI  the splicewell-cli to measure and SPLICEWELL the editor; by default both are
#                   built in Release into build/bench of this repository
#   MAXRSS          the helper that measures peak memory where GNU time is missing
#   QT_FLOOR        the bare-window program (sw_qt_floor), built with the others by default
#   FORMAT          the test files' samples: cd (44100 Hz 16-bit, the default), 24-96
#                   (96 kHz 24-bit) or float-96 (96 kHz 32-bit float); stereo noise in each
#   BASE_CLI        another build's splicewell-cli (the one before a change, say): its info
#                   runs in each round beside ours, in turn, and the rounds' ratio of ours to it
#                   is shown with the user and system CPU of both
#
# The editor runs on the display in DISPLAY, or under xvfb-run when there is none (the script
# runs itself under it), with settings of its own in a scratch folder. Each round runs every
# command once, in turn; each ratio is the median of the rounds' ratios (targets: info at most
# 0.50 times cat, the editor at most 1.30 times info). The load average is printed with the
# figures: the machine may be shared.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
if [[ -z ${DISPLAY:-} && -z ${SW_OPEN_BENCH_XVFB:-} ]] && command -v xvfb-run >/dev/null; then
  SW_OPEN_BENCH_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
bench_dir=${BENCH_DIR:-/tmp/splicewell-bench}
runs=${RUNS:-7}
sizes=${SIZES:-1}
caches=${CACHES:-warm cold}
(( runs >= 5 )) || { echo "RUNS must be at least 5" >&2; exit 2; }

if [[ -z ${SPLICEWELL_CLI:-} || -z ${SPLICEWELL:-} || -z ${QT_FLOOR:-} ||
      ( -z ${MAXRSS:-} && ! -x /usr/bin/time ) ]]; then
  build="$here/build/bench"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPLICEWELL_TESTS=OFF \
        -DSPLICEWELL_BENCH=ON >/dev/null
  cmake --build "$build" --target splicewell-cli splicewell sw_maxrss sw_qt_floor >/dev/null
  SPLICEWELL_CLI=${SPLICEWELL_CLI:-$build/src/apps/cli/splicewell-cli}
  SPLICEWELL=${SPLICEWELL:-$build/src/apps/editor/splicewell}
  MAXRSS=${MAXRSS:-$build/bench/sw_maxrss}
  QT_FLOOR=${QT_FLOOR:-$build/bench/sw_qt_floor}
fi
cli=$SPLICEWELL_CLI
editor=$SPLICEWELL
have_editor=0
[[ -n ${DISPLAY:-} ]] && have_editor=1

mkdir -p "$bench_dir"
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"

# The editor's settings (placement, recent documents) stay in a folder of the bench's own.
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
run_editor() { XDG_CONFIG_HOME="$settings" SPLICEWELL_EXIT_AFTER_PAINT=1 "$editor" "$1"; }

# time_painted CACHE FILE COMMAND...: "TO_PAINTED TO_EXIT", seconds from COMMAND's start to its
# "painted:" line (the frame is on the screen: what the user waits for) and to its end (the
# process's teardown too, which only the measurement has). Both clocks are the launcher's.
time_painted() {
  local cache=$1 file=$2 t0 t1= t2 line
  shift 2
  [[ $cache == cold ]] && evict "$file"
  t0=${EPOCHREALTIME/,/.}
  while IFS= read -r line; do
    [[ -z $t1 && $line == painted:* ]] && t1=${EPOCHREALTIME/,/.}
  done < <("$@" 2>/dev/null)
  t2=${EPOCHREALTIME/,/.}
  echo "$(elapsed "$t0" "${t1:-$t2}") $(elapsed "$t0" "$t2")"
}

# peak_rss COMMAND...: KiB of COMMAND at its peak.
peak_rss() {
  local out
  out=$(mktemp)
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f %M -o "$out" "$@" >/dev/null 2>&1 || true
  else
    "$MAXRSS" "$@" >/dev/null 2>"$out" || true
  fi
  tail -n 1 "$out"
  rm -f "$out"
}
sectors_of() { "$cli" info "$1" | awk -F': ' '$1 == "sectors" { print $2 }'; }
# cpu_of CACHE FILE COMMAND...: "WALL USER SYSTEM" seconds of COMMAND (its output dropped),
# FILE evicted first for CACHE "cold".
cpu_of() {
  local cache=$1 file=$2 TIMEFORMAT='%3R %3U %3S'
  shift 2
  [[ $cache == cold ]] && evict "$file"
  { time "$@" >/dev/null 2>&1; } 2>&1
}

case ${FORMAT:-cd} in
  cd) header=(1 44100 16) name=44100-16 ;;
  24-96) header=(1 96000 24) name=96000-24 ;;
  float-96) header=(3 96000 32) name=96000-float ;;
  *) echo "FORMAT must be cd, 24-96 or float-96" >&2; exit 2 ;;
esac

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)   cores: $(nproc)"
small="$bench_dir/open-1mib-$name-stereo.wav"
ensure_wav "$small" $((1 << 20)) "${header[@]}"
for gib in $sizes; do
  big="$bench_dir/open-${gib}gib-$name-stereo.wav"
  big_bytes=$(data_bytes "$gib")
  ensure_wav "$big" "$big_bytes" "${header[@]}"
  "$cli" info "$big" >/dev/null  # a refused file ends the script here
  if (( have_editor )) && [[ $(run_editor "$big") != painted:* ]]; then
    echo "the editor did not paint $big" >&2
    exit 1
  fi

  for cache in $caches; do
    [[ $cache == warm ]] && cat "$big" >/dev/null
    cat_t=() cli_t=() ed_t=() cli_r=() ed_r=() qt_t=() qt_r=() ed_exit=() qt_exit=()
    cli_u=() cli_s=() base_t=() base_u=() base_s=() base_r=()
    for ((i = 0; i < runs; ++i)); do
      c=$(time_of "$cache" "$big" cat "$big")
      read -r l u s <<<"$(cpu_of "$cache" "$big" "$cli" info "$big")"
      cat_t+=("$c") cli_t+=("$l") cli_r+=("$(ratio "$l" "$c")") cli_u+=("$u") cli_s+=("$s")
      if [[ -n ${BASE_CLI:-} ]]; then
        read -r b u s <<<"$(cpu_of "$cache" "$big" "$BASE_CLI" info "$big")"
        base_t+=("$b") base_u+=("$u") base_s+=("$s") base_r+=("$(ratio "$l" "$b")")
      fi
      if (( have_editor )); then
        read -r e e_exit <<<"$(time_painted "$cache" "$big" run_editor "$big")"
        ed_t+=("$e") ed_r+=("$(ratio "$e" "$l")") ed_exit+=("$e_exit")
        read -r q q_exit <<<"$(time_painted "$cache" "$big" "$QT_FLOOR")"
        qt_t+=("$q") qt_r+=("$(ratio "$q" "$l")") qt_exit+=("$q_exit")
      fi
    done
    echo
    echo "file:              $big ($((big_bytes >> 20)) MiB of data, $cache cache); $runs rounds"
    show_times "cat median:" "${cat_t[@]}"
    show_times "info median:" "${cli_t[@]}"
    show_ratio "info / cat:" "target: at most 0.50" "${cli_r[@]}"
    show_times "  user CPU:" "${cli_u[@]}"
    show_times "  system CPU:" "${cli_s[@]}"
    if [[ -n ${BASE_CLI:-} ]]; then
      show_times "base info median:" "${base_t[@]}"
      show_times "  user CPU:" "${base_u[@]}"
      show_times "  system CPU:" "${base_s[@]}"
      show_ratio "info / base info:" "ours against $BASE_CLI, the same rounds" "${base_r[@]}"
    fi
    if (( have_editor )); then
      show_times "editor median:" "${ed_t[@]}"
      show_times "  to its exit:" "${ed_exit[@]}"
      show_ratio "editor / info:" "target: at most 1.30; start to both views painted" "${ed_r[@]}"
      show_times "Qt floor median:" "${qt_t[@]}"
      show_times "  to its exit:" "${qt_exit[@]}"
      show_ratio "Qt floor / info:" "a bare window shown and painted: what Qt alone takes" "${qt_r[@]}"
    else
      echo "editor:            no display and no xvfb-run (apt install xvfb)"
    fi
    echo "load average now:  $(cut -d' ' -f1-3 /proc/loadavg)"
  done

  big_table=$(( $(sectors_of "$big") * 4 / 1024 ))
  small_table=$(( $(sectors_of "$small") * 4 / 1024 ))
  big_rss=$(peak_rss "$cli" info "$big")
  small_rss=$(peak_rss "$cli" info "$small")
  echo "max RSS, info:     ${big_rss} KiB, 1 MiB file ${small_rss} KiB: difference $((big_rss - small_rss)) KiB" \
       "(peak tables' $((big_table - small_table)) KiB)"
  if (( have_editor )); then
    ed_env=(env XDG_CONFIG_HOME="$settings" SPLICEWELL_EXIT_AFTER_PAINT=1 "$editor")
    echo "max RSS, editor:   $(peak_rss "${ed_env[@]}" "$big") KiB, 1 MiB file $(peak_rss "${ed_env[@]}" "$small") KiB"
  fi
done
