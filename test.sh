#!/usr/bin/env bash
# Installs what the tests need; builds the parsers' fuzz targets with clang and gives each a
# short smoke run; builds the core and the command line with AddressSanitizer and
# UndefinedBehaviorSanitizer (leak checking on) and runs their tests; then builds everything
# with warnings as errors and runs every test (the window tests on Qt's offscreen platform).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh" --test
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

fuzz="$here/build/fuzz"
CXX=clang++ cmake -S "$here" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSPLICEWELL_FUZZ=ON -DSPLICEWELL_BENCH=OFF >/dev/null
targets=$(ctest --test-dir "$fuzz" -N -L fuzz | sed -n 's/.*Test *#[0-9]*: \(.*\)_smoke$/\1/p')
# shellcheck disable=SC2086
cmake --build "$fuzz" -j"$jobs" --target $targets
ctest --test-dir "$fuzz" --output-on-failure -L fuzz -j"$jobs"

# The sanitizers over the core and command-line tests alone (no Qt, no real audio), unoptimised
# (a third of the optimised build's time, asserts on), so the run stays within CI's time on a
# 2-core machine.
asan="$here/build/asan"
cmake -S "$here" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSPLICEWELL_WERROR=ON \
    -DSPLICEWELL_SANITIZE=ON -DSPLICEWELL_UI=OFF -DSPLICEWELL_BENCH=OFF >/dev/null
cmake --build "$asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$asan" --output-on-failure -LE audio -j"$jobs"

build="$here/build/test"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPLICEWELL_WERROR=ON
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"

# Installed into a scratch DESTDIR: launcher, AppStream entry, icons, man pages, help file.
"$here/scripts/check-install.sh" "$build"

# The command line is the core without a window: it must link no Qt. (It records through the
# device layer, so it links the audio libraries that layer links: PortAudio, ALSA, JACK; and
# libsoxr and libFLAC, which convert samples.)
if ldd "$build/src/apps/cli/splicewell-cli" | grep -Ei 'Qt6'; then
  echo "splicewell-cli links a Qt library (above)" >&2
  exit 1
fi
