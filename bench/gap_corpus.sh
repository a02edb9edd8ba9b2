#!/usr/bin/env bash
# The real music of the gap corpus: every piece of the free soundtracks installed from Debian
# packages, decoded once to 44100 Hz 16-bit stereo raw files in a cache folder, for gaps_bench
# --music to cut into record sides (their own beginnings and endings kept) and lay the vinyl
# and tape defects over. No audio is committed: the packages are the source.
#
#   bench/gap_corpus.sh [DIR]     (default /tmp/splicewell-gap-corpus)
#
# Installs the packages when run as root and they are missing (apt's lock is waited for).
set -euo pipefail
dir=${1:-/tmp/splicewell-gap-corpus}
packages=(drascula-music hyperrogue-music asc-music)
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if (( ${#missing[@]} )); then
  if [[ $(id -u) == 0 ]]; then
    apt-get install -y -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "gap_corpus: missing packages: ${missing[*]} (install them as root)" >&2
    exit 1
  fi
fi
command -v ffmpeg >/dev/null || { echo "gap_corpus: ffmpeg is needed to decode" >&2; exit 1; }
mkdir -p "$dir"
n=0
# The game's language folders hold the same files: one copy of each is enough.
for f in /usr/share/scummvm/drascula/audio/*.ogg /usr/share/hyperrogue/music/*.ogg /usr/share/games/asc/music/*.mp3; do
  [[ -f $f ]] || continue
  name=$(basename "$(dirname "$f")")-$(basename "${f%.*}").raw
  if [[ ! -s $dir/$name ]]; then
    # A file the decoder cannot read is left out, named on stderr.
    if ! ffmpeg -nostdin -loglevel error -i "$f" -f s16le -ac 2 -ar 44100 "$dir/$name.part"; then
      rm -f "$dir/$name.part"
      continue
    fi
    mv "$dir/$name.part" "$dir/$name"
  fi
  n=$((n + 1))
done
echo "$n pieces in $dir"
