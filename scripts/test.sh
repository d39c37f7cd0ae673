#!/usr/bin/env bash
# Installs what is needed, builds the engine and runs every test suite under a display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir=${1:-build}
shift || true
bash scripts/build.sh "$dir" "$@"
export ALSOFT_DRIVERS=null
export LIBGL_ALWAYS_SOFTWARE=1
bash scripts/with-display.sh ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600
