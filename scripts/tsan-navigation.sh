#!/usr/bin/env bash
# Builds the navigation tests under ThreadSanitizer and runs them: tiles build on worker threads
# of their own while the world steps. Without a display, so that only our threads run; the tests
# that need a window are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-tsan}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_BENCH=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
cmake --build "$dir" --target navigation_tests
# Tile builds are slow under the sanitizer: the suite runs in shards side by side, each a
# process of its own, and fails when any shard fails.
shards=4
pids=()
for ((i = 0; i < shards; i++)); do
  env -u DISPLAY ALSOFT_DRIVERS=null TSAN_OPTIONS="halt_on_error=1:exitcode=66" \
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
    "$dir/tests/navigation_tests" --gtest_filter=-NavMeshDebuggerTest.*:NavDebugWorld.* >"$dir/navigation-tsan-$i.log" 2>&1 &
  pids+=($!)
done
status=0
for ((i = 0; i < shards; i++)); do
  wait "${pids[$i]}" || status=1
  cat "$dir/navigation-tsan-$i.log"
done
exit $status
