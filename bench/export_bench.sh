#!/usr/bin/env bash
# Track export, as Save does it (a worker copies each block of 940800 bytes of a track written
# as it stands inside the kernel, through a pipe of its own, or reads and writes it through its
# buffer where it cannot; a 44-byte header per file, each file's space set aside before its
# first block, up to four workers of one track each): a 1 GiB document (and a 4 GiB one with
# SIZES="1 4") cut into 20 checked tracks and written into a folder, against `cp` of the same
# file into the same folder and `shnsplit` of it at the same points, warm (page-cached) and
# cold (the source evicted from the page cache before every command). Then, warm, the loudness
# the FLAC export measures as it writes: the same tracks as FLAC with and without the gain
# (`--no-gain`), the difference against ffmpeg's ebur128 filter measuring the same tracks
# (written as WAV, one ffmpeg a track), in wall and CPU time (target: at most 0.50).
#
#   bench/export_bench.sh
#
# Environment:
#   BENCH_DIR     scratch folder (default /tmp/splicewell-bench); the files are made once and
#                 kept there for later runs (open_bench.sh uses the same ones)
#   RUNS          rounds (default 7, at least 5)
#   TRACKS        tracks to cut the document into (default 20)
#   SIZES         sizes in GiB to measure (default "1")
#   CACHES        "warm", "cold" or both (default "warm cold")
#   EXPORT_BENCH  the sw_export_bench to run; by default it is built in Release into
#                 build/bench of this repository (and CLI, splicewell-cli, with it)
#   GAIN          0 leaves the loudness rounds out (default 1; they need ffmpeg)
#   BASE_CLI      another build's splicewell-cli (today's, say), whose WAV and FLAC exports are
#                 timed beside ours in the loudness rounds: the export without loudness
#                 against it
#
# Each round runs every command once, in turn; outputs are removed and the disk synced before
# every command, so none pays for the write-back of another. Each ratio is the median of the
# rounds' ratios (targets: one worker at most 1.00 times cp, the workers at most 0.50). The
# load average is printed with the figures: the machine may be shared.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench_dir=${BENCH_DIR:-/tmp/splicewell-bench}
runs=${RUNS:-7}
tracks=${TRACKS:-20}
sizes=${SIZES:-1}
caches=${CACHES:-warm cold}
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
have_shnsplit=0
command -v shnsplit >/dev/null && have_shnsplit=1

mkdir -p "$bench_dir"
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"

out="$bench_dir/export-out"
rm -rf "$out"
mkdir -p "$out"
clean() { rm -rf "$out"; mkdir -p "$out"; sync; }

before_run() { clean; }  # for time_of

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)   cores: $(nproc)"
for gib in $sizes; do
  big="$bench_dir/open-${gib}gib-44100-16-stereo.wav"
  big_bytes=$(data_bytes "$gib")
  ensure_wav "$big" "$big_bytes"

  # One export first, untimed, to check it writes what it should: TRACKS files whose data add
  # up to the document's, each 44 bytes of header more.
  clean
  "$EXPORT_BENCH" "$big" "$out" "$tracks"
  written=$(find "$out" -name '*.wav' | wc -l)
  total=$(find "$out" -name '*.wav' -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f\n", s }')
  if (( written != tracks || total != big_bytes + 44 * tracks )); then
    echo "export wrote $written files of $total bytes; expected $tracks of $((big_bytes + 44 * tracks))" >&2
    exit 1
  fi

  # The same cut through the command line (--at for each split, in sectors) and for shnsplit
  # (the same points in bytes).
  sectors=$((big_bytes / 2352))
  at_args=()
  points="$bench_dir/export-points.txt"
  : >"$points"
  for ((k = 1; k < tracks; ++k)); do
    at_args+=(--at "$((sectors * k / tracks))")
    echo "$((sectors * k / tracks * 2352))" >>"$points"
  done

  # shnsplit too, once untimed: it may refuse the cut (positions beyond 2 GiB).
  use_shnsplit=$have_shnsplit
  if (( have_shnsplit )); then
    clean
    if ! refusal=$(shnsplit -q -O always -P none -d "$out" -f "$points" "$big" 2>&1); then
      use_shnsplit=0
      refusal=$(echo "$refusal" | tail -n 1)
    fi
  fi

  for cache in $caches; do
    [[ $cache == warm ]] && cat "$big" >/dev/null
    cp_t=() one_t=() workers_t=() cli_t=() shn_t=()
    one_r=() workers_r=() cli_r=() shn_r=() cli_shn_r=()
    for ((i = 0; i < runs; ++i)); do
      c=$(time_of "$cache" "$big" cp "$big" "$out/copy.wav")
      o=$(time_of "$cache" "$big" "$EXPORT_BENCH" "$big" "$out" "$tracks" 1)
      w=$(time_of "$cache" "$big" "$EXPORT_BENCH" "$big" "$out" "$tracks")
      l=$(time_of "$cache" "$big" "$CLI" split "$big" "${at_args[@]}" --export "$out")
      cp_t+=("$c") one_t+=("$o") workers_t+=("$w") cli_t+=("$l")
      one_r+=("$(ratio "$o" "$c")") workers_r+=("$(ratio "$w" "$c")") cli_r+=("$(ratio "$l" "$c")")
      if (( use_shnsplit )); then
        s=$(time_of "$cache" "$big" shnsplit -q -O always -P none -d "$out" -f "$points" "$big")
        shn_t+=("$s")
        shn_r+=("$(ratio "$s" "$c")") cli_shn_r+=("$(ratio "$l" "$s")")
      fi
    done
    clean
    echo
    echo "file:               $big ($((big_bytes >> 20)) MiB of data, $cache cache)"
    echo "tracks:             $tracks, all checked, written into $out; $runs rounds"
    show_times "cp median:" "${cp_t[@]}"
    show_times "one worker median:" "${one_t[@]}"
    show_times "workers median:" "${workers_t[@]}"
    show_times "cli median:" "${cli_t[@]}"
    (( use_shnsplit )) && show_times "shnsplit median:" "${shn_t[@]}"
    show_ratio "one worker / cp:" "target: at most 1.00" "${one_r[@]}"
    show_ratio "workers / cp:" "target: at most 0.50" "${workers_r[@]}"
    show_ratio "cli / cp:" "split --at x$((tracks - 1)) --export: the export is the file's one read" "${cli_r[@]}"
    if (( use_shnsplit )); then
      show_ratio "shnsplit / cp:" "shnsplit at the same points" "${shn_r[@]}"
      show_ratio "cli / shnsplit:" "the command line against shnsplit" "${cli_shn_r[@]}"
    elif (( have_shnsplit )); then
      echo "shnsplit:           refused this cut: $refusal"
    else
      echo "shnsplit:           not installed (apt install shntool)"
    fi
    echo "load average now:   $(cut -d' ' -f1-3 /proc/loadavg)"
  done
done

# The loudness measured while writing, against ffmpeg's ebur128 filter on the same tracks.
# cpu_of COMMAND...: "wall cpu" seconds of COMMAND (user + system, its children included).
cpu_of() {
  local f
  f=$(mktemp)
  clean
  /usr/bin/time -f '%e %U %S' -o "$f" "$@" >/dev/null 2>&1
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$f"
  rm -f "$f"
}
if [[ ${GAIN:-1} == 1 ]] && command -v ffmpeg >/dev/null; then
  tracks_dir="$bench_dir/export-gain-wav"
  rm -rf "$tracks_dir"
  mkdir -p "$tracks_dir"
  "$CLI" split "$big" "${at_args[@]}" --export "$tracks_dir" >/dev/null
  ebur128_all() { for f in "$tracks_dir"/*.wav; do ffmpeg -nostats -hide_banner -i "$f" -af ebur128 -f null - 2>/dev/null; done; }
  cat "$big" >/dev/null
  gw=() gc=() nw=() nc=() fw=() fc=() rw=() rc=() bw=() bf=() bwc=() bfc=()
  for ((i = 0; i < runs; ++i)); do
    read -r w c < <(cpu_of "$CLI" split "$big" "${at_args[@]}" --export "$out" --export-format flac)
    gw+=("$w") gc+=("$c")
    read -r w c < <(cpu_of "$CLI" split "$big" "${at_args[@]}" --export "$out" --export-format flac --no-gain)
    nw+=("$w") nc+=("$c")
    read -r w c < <(cpu_of bash -c "$(declare -f ebur128_all); tracks_dir='$tracks_dir'; ebur128_all")
    fw+=("$w") fc+=("$c")
    rw+=("$(awk -v g="${gw[-1]}" -v n="${nw[-1]}" -v f="$w" 'BEGIN { printf "%.3f\n", (g - n) / f }')")
    rc+=("$(awk -v g="${gc[-1]}" -v n="${nc[-1]}" -v f="$c" 'BEGIN { printf "%.3f\n", (g - n) / f }')")
    if [[ -n ${BASE_CLI:-} ]]; then
      read -r w c < <(cpu_of "$BASE_CLI" split "$big" "${at_args[@]}" --export "$out" --export-format flac)
      bf+=("$(ratio "${nw[-1]}" "$w")") bfc+=("$(ratio "${nc[-1]}" "$c")")
      read -r w c < <(cpu_of "$BASE_CLI" split "$big" "${at_args[@]}" --export "$out")
      read -r ours_w ours_c < <(cpu_of "$CLI" split "$big" "${at_args[@]}" --export "$out")
      bw+=("$(ratio "$ours_w" "$w")") bwc+=("$(ratio "$ours_c" "$c")")
    fi
  done
  rm -rf "$tracks_dir"
  echo
  echo "loudness:           $tracks tracks of $big as FLAC, warm cache; $runs rounds"
  show_times "flac, gain wall:" "${gw[@]}"
  show_times "flac, gain cpu:" "${gc[@]}"
  show_times "flac, no-gain wall:" "${nw[@]}"
  show_times "flac, no-gain cpu:" "${nc[@]}"
  show_times "ffmpeg ebur128 wall:" "${fw[@]}"
  show_times "ffmpeg ebur128 cpu:" "${fc[@]}"
  show_ratio "gain cost / ffmpeg:" "wall: (gain - no-gain) / ffmpeg ebur128; target: at most 0.50" "${rw[@]}"
  show_ratio "gain cpu / ffmpeg:" "cpu: the same in CPU seconds" "${rc[@]}"
  if [[ -n ${BASE_CLI:-} ]]; then
    show_ratio "no-gain / base flac:" "ours without loudness against $BASE_CLI, wall" "${bf[@]}"
    show_ratio "  the same in cpu:" "" "${bfc[@]}"
    show_ratio "wav / base wav:" "the WAV export against $BASE_CLI, wall" "${bw[@]}"
    show_ratio "  the same in cpu:" "" "${bwc[@]}"
  fi
  echo "load average now:   $(cut -d' ' -f1-3 /proc/loadavg)"
fi

# Peak memory of the command line's export of the last size.
clean
rss=$(mktemp)
/usr/bin/time -f %M -o "$rss" "$CLI" split "$big" "${at_args[@]}" --export "$out" >/dev/null 2>&1 || true
echo
echo "max RSS, cli split --export: $(tail -n 1 "$rss") KiB"
rm -f "$rss"
clean
