#!/usr/bin/env bash
# Builds Splicewell Editor in Release and starts it, opening FILE.wav if given.
#   ./run.sh [FILE.wav]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh"
build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPLICEWELL_TESTS=OFF \
      -DSPLICEWELL_BENCH=OFF >/dev/null
cmake --build "$build" --target splicewell splicewell-cli
exec "$build/src/apps/editor/splicewell" "$@"
