#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer with leak
# detection, UndefinedBehaviorSanitizer) and runs each: first over its seeds and the inputs in
# tests/fuzz/regressions/<Name>/ that once showed a fault, then fuzzing for the given time.
# Any crash, leak, timeout, memory blow-up or sanitizer report fails the run.
#
# Usage: bash scripts/fuzz.sh [seconds per target, default 30] [Name...]
#   FUZZ_BUILD   build folder (default build-fuzz)
#   FUZZ_JOBS    targets run at once (default: the number of cores)
#   FUZZ_CORPUS  corpus folders, one per target (default $FUZZ_BUILD/corpus); kept between runs
# A long run on demand: bash scripts/fuzz.sh 1800
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-30}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}
corpus=${FUZZ_CORPUS:-$build/corpus}

bash scripts/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# The whole program is built with clang here, so this stage also keeps the engine building with it.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DENGINE_FUZZ=ON -DENGINE_TESTS=OFF \
  -DENGINE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(cd "$build/tests/fuzz" && ls fuzz_* | sed 's/^fuzz_//' | sort)
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets built" >&2; exit 1; }

logs=$build/fuzz-logs
mkdir -p "$logs" "$corpus"
# Seeds written by the test suites (the build of scripts/test.sh) for readers whose tests hold
# the valid inputs; the other targets write their own (ENGINE_FUZZ_SEEDS in FuzzSupport.h).
# The filter also picks tests that draw, so the suites get a display too. The suites get the
# environment CTest gives them: without it the debugger tests find no engine to start and each
# waits out its timeout.
if compgen -G "build/tests/*_tests" >/dev/null; then
  for suite in build/tests/*_tests; do
    ENGINE_FUZZ_CORPUS=$root/$corpus ENGINE_DATA_DIR=$root/build/data ENGINE_SOURCE_DIR=$root \
      ENGINE_BINARY_DIR=$root/build ALSOFT_DRIVERS=null \
      bash scripts/with-display.sh "$suite" --gtest_brief=1 \
      --gtest_filter='*Message*:*Debugger*:*Breakpoint*:*WaveFile*' >/dev/null 2>&1 || true
  done
fi

export FUZZ_ROOT=$root FUZZ_BUILD_DIR=$root/$build FUZZ_SECONDS=$seconds FUZZ_CORPUS_DIR=$root/$corpus
export FUZZ_LOGS=$root/$logs
export ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=1
export ENGINE_DATA_DIR=$root/$build/data
# redzone=32: see .ci/run (the leak checker and the GL driver's small thread-local blocks).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:redzone=32"
export LSAN_OPTIONS="suppressions=$root/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "fuzz: ${#targets[@]} targets, ${seconds} s each, ${jobs} at a time"
status=0
printf '%s\n' "${targets[@]}" |
  bash scripts/with-display.sh xargs -P "$jobs" -I{} bash "$root/scripts/fuzz-target.sh" {} || status=1
if [ $status -ne 0 ]; then
  for log in "$logs"/*.log; do
    if grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error:' "$log"; then
      echo "---- $log"
      grep -E -A30 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error:' "$log" | head -60
    fi
  done
  echo "fuzz: FAILED" >&2
fi
exit $status
