#!/usr/bin/env bash
# Builds the physics tests under ThreadSanitizer and runs them: the physics step runs on a
# worker thread of its own while the application thread goes on. Without a display, so that
# only our threads run (the software GL driver's own threads are not instrumented).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-tsan}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_BENCH=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
cmake --build "$dir" --target physics_tests
env -u DISPLAY ALSOFT_DRIVERS=null TSAN_OPTIONS="halt_on_error=1:exitcode=66" \
  "$dir/tests/physics_tests"
