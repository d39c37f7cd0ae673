#!/usr/bin/env bash
# Installs what is needed, builds the engine and runs every test suite under a display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir=${1:-build}
shift || true
# The folder may have been configured without tests and benchmarks (scripts/demo.sh does that):
# turn them back on, and fail rather than pass when there is still nothing to run.
bash scripts/build.sh "$dir" -DENGINE_TESTS=ON -DENGINE_BENCH=ON "$@"
export ALSOFT_DRIVERS=null
export LIBGL_ALWAYS_SOFTWARE=1
bash scripts/with-display.sh ctest --test-dir "$dir" --output-on-failure --no-tests=error \
  -j "$(nproc)" --timeout 600
