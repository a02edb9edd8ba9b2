# Shell helpers shared by the benchmark scripts (sourced).

# le32 N: N as four little-endian bytes.
le32() {
  local v=$1
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) \
    $((v >> 16 & 255)) $((v >> 24 & 255)))"
}

# le16 N: N as two little-endian bytes.
le16() { printf "$(printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)))"; }

# make_wav FILE DATA_BYTES [TAG RATE BITS]: stereo, 44-byte header, noise for samples (never
# silent, so the scan works as on music); 44100 Hz 16-bit PCM (tag 1) unless given (tag 3:
# float).
make_wav() {
  local file=$1 bytes=$2 tag=${3:-1} rate=${4:-44100} bits=${5:-16}
  local align=$((2 * bits / 8))
  {
    printf 'RIFF'; le32 $((bytes + 36)); printf 'WAVEfmt '; le32 16
    le16 "$tag"; le16 2; le32 "$rate"; le32 $((rate * align)); le16 "$align"; le16 "$bits"
    printf 'data'; le32 "$bytes"
    head -c "$bytes" /dev/urandom
  } >"$file.part"
  mv "$file.part" "$file"
}

now() { echo "${EPOCHREALTIME/,/.}"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", b - a }'; }
# median: the median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 }
                 END { if (NR % 2) print v[(NR + 1) / 2]
                       else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# ratio A B: A / B to two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a / b }'; }
# evict FILE: drops FILE (only it) from the page cache, for a cold-cache run.
evict() { dd of="$1" oflag=nocache conv=notrunc,fdatasync count=0 status=none; }
# data_bytes GIB: the data chunk of a test file of GIB GiB; a WAV file's 32-bit sizes keep
# the 4 GiB one 2 KiB short.
data_bytes() {
  local bytes=$(($1 << 30))
  (( bytes > 4294965248 )) && bytes=4294965248
  echo "$bytes"
}
# time_of CACHE FILE COMMAND...: seconds COMMAND takes (its output dropped), after the
# caller's before_run (if defined) and, for CACHE "cold", evicting FILE.
time_of() {
  local cache=$1 file=$2 t0 t1
  shift 2
  if declare -F before_run >/dev/null; then before_run; fi
  [[ $cache == cold ]] && evict "$file"
  t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
  elapsed "$t0" "$t1"
}
# show_times LABEL VALUES...: the label, the median of the values and the values.
show_times() {
  local label=$1
  shift
  printf '%-20s%s s   (%s)\n' "$label" "$(printf '%s\n' "$@" | median)" "$*"
}
# show_ratio LABEL NOTE VALUES...: the label, the median of the rounds' ratios and the note.
show_ratio() {
  local label=$1 note=$2
  shift 2
  printf '%-20s%s   (%s)\n' "$label" "$(printf '%s\n' "$@" | median)" "$note"
}
# ensure_wav FILE DATA_BYTES [TAG RATE BITS]: makes FILE with make_wav unless it is there at
# its size.
ensure_wav() {
  if [[ ! -f $1 || $(stat -L -c %s "$1") -ne $(($2 + 44)) ]]; then
    echo "Making $1 (once) ..."
    make_wav "$@"
  fi
}
# bench_build TARGET...: configures build/bench of this repository in Release (benchmarks only)
# and builds the targets there; prints the build folder.
bench_build() {
  local build
  build="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/bench"
  cmake -S "$build/../.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPLICEWELL_TESTS=OFF \
        -DSPLICEWELL_BENCH=ON >/dev/null
  cmake --build "$build" --target "$@" >/dev/null
  echo "$build"
}
