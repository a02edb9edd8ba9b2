#!/usr/bin/env bash
# Installs the Debian 12 packages the program needs to build and run (and, with --test, to be
# tested headless; with --bench, also the free music the click repair benchmark plays). Does
# nothing when everything is there. As root it installs with apt; otherwise it names what is
# missing and stops.
set -euo pipefail
PKGS=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev portaudio19-dev
      libasound2-dev libpulse-dev libasound2-plugins fonts-dejavu-core librsvg2-bin libsoxr-dev libflac++-dev
      libfontconfig-dev libeigen3-dev)
if [ "${1:-}" = "--test" ] || [ "${1:-}" = "--bench" ]; then
  PKGS+=(clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev pulseaudio pulseaudio-utils alsa-utils
         xvfb xauth xdotool imagemagick sox ffmpeg flac shntool cuetools cdrdao
         desktop-file-utils appstream man-db)
fi
if [ "${1:-}" = "--bench" ]; then
  PKGS+=(drascula-music fb-music-high)
fi
missing=()
for p in "${PKGS[@]}"; do
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them as root:  apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get -q -o DPkg::Lock::Timeout=600 update
apt-get -y -q -o DPkg::Lock::Timeout=600 install --no-install-recommends "${missing[@]}"
