#!/usr/bin/env bash
# Runs one fuzz target for scripts/fuzz.sh, which sets the environment: its seeds, the inputs
# that once showed faults one by one, then fuzzing. Prints one line: ok with the figures, or FAIL.
set -uo pipefail
name=$1 binary=$FUZZ_BUILD_DIR/tests/fuzz/fuzz_$1 log=$FUZZ_LOGS/$1.log
folder=$FUZZ_CORPUS_DIR/$1 regressions=$FUZZ_ROOT/tests/fuzz/regressions/$1
flags=(-timeout=60 -rss_limit_mb=2560 -close_fd_mask=1 -print_final_stats=1)
: >"$log"
mkdir -p "$folder"
# -runs=0: a target without a seed writer of its own just starts and ends.
if ! ENGINE_FUZZ_SEEDS=$folder "$binary" -runs=0 >>"$log" 2>&1; then
  echo "FAIL $name: writing seeds (see $log)"; exit 1
fi
if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
  if ! timeout 300 "$binary" "${flags[@]}" "$regressions"/* >>"$log" 2>&1; then
    echo "FAIL $name: a regression input (see $log)"; exit 1
  fi
fi
if ! timeout $((FUZZ_SECONDS + 300)) "$binary" "${flags[@]}" -max_total_time="$FUZZ_SECONDS" \
    -artifact_prefix="$FUZZ_LOGS/$name-" "$folder" >>"$log" 2>&1; then
  echo "FAIL $name: finding after fuzzing (see $log; the input is $FUZZ_LOGS/$name-*)"; exit 1
fi
runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
echo "ok   $name: ${runs:-?} runs in ${FUZZ_SECONDS} s, coverage ${cov:-?} edges, ${ft:-?} features, corpus $(ls "$folder" | wc -l) inputs"

