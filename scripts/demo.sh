#!/usr/bin/env bash
# Installs what is needed, builds the engine and runs the demonstration under a display, with
# the run-time data folder as its working directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF
cd build/data
exec bash ../../scripts/with-display.sh ../app/demo "$@"
