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
