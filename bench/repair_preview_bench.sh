#!/bin/bash
# The repair heard before writing against the export's, on the side declick_bench makes from
# real music (drascula-music, fb-music-high: scripts/setup.sh --bench).
#   bench/repair_preview_bench.sh BUILD_DIR [--runs N]
set -euo pipefail
build=${1:?usage: repair_preview_bench.sh BUILD_DIR [--runs N]}
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bench/declick_bench" --ours-only --runs 1 --keep "$dir" >/dev/null
"$build/bench/repair_preview_bench" "$dir/noisy.raw" "$@"
