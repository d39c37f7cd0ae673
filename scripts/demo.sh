#!/usr/bin/env bash
# Installs what is needed, builds the engine and runs the demonstration under a display, with
# the run-time data folder as its working directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# A new folder leaves the tests and benchmarks out for a quicker first build; one that has them
# keeps them, or ctest would go on running suites the build no longer brings up to date.
options=()
[ -f build/CMakeCache.txt ] || options=(-DENGINE_TESTS=OFF -DENGINE_BENCH=OFF)
bash scripts/build.sh build "${options[@]}"
cd build/data
# The first world update opens the sound device; a machine with neither a sound card nor a sound
# server plays silently through OpenAL Soft's null output instead of failing.
if [ -z "${ALSOFT_DRIVERS:-}" ] && ! ls /dev/snd/pcm* >/dev/null 2>&1 &&
   [ ! -S "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/pulse/native" ]; then
  export ALSOFT_DRIVERS=null
fi
exec bash ../../scripts/with-display.sh ../app/demo "$@"
