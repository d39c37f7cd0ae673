#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and runs each one for a bounded time over a
# seed corpus written by the test suites. Usage: scripts/fuzz.sh [seconds per target]
# The test build (build/) must exist: scripts/test.sh makes it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
dir=build-fuzz
corpus=$PWD/$dir/corpus

cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_FUZZ=ON -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
targets=()
for source in tests/fuzz/*Fuzz.cpp; do
  name=$(basename "$source" Fuzz.cpp)
  targets+=("$name")
done
cmake --build "$dir" --target "${targets[@]/#/fuzz_}"

# The suites that check the readers also write their seeds.
rm -rf "$corpus"
for suite in network scripting sound; do
  ENGINE_FUZZ_CORPUS=$corpus ENGINE_DATA_DIR=$PWD/build/data ALSOFT_DRIVERS=null build/tests/${suite}_tests --gtest_brief=1 \
    --gtest_filter='*Message*:*Debugger*:*Breakpoint*:*WaveFile*-*Session*' >/dev/null
done

for name in "${targets[@]}"; do
  mkdir -p "$corpus/$name"
  echo "fuzz_$name: ${seconds}s"
  "$dir/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus/$name" 2>&1 | tail -n 12
done
