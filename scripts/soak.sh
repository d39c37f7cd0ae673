#!/usr/bin/env bash
# Soak check on demand: runs the demonstration under a display (a private Xvfb when there is
# none) for a while and samples its resident memory every ten seconds. Fails when the program
# dies, or when its memory at the end has grown past the figure after its first minute by more
# than the allowed amount.
# Usage: bash scripts/soak.sh [seconds, default 600] [allowed growth in MB, default 32]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
allowed=${2:-32}

if [ "${SOAK_INSIDE:-}" != 1 ]; then
  bash scripts/install-deps.sh
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build --target demo
  SOAK_INSIDE=1 exec bash scripts/with-display.sh bash "$0" "$seconds" "$allowed"
fi

export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null
cd build/data
../app/demo >/dev/null &
pid=$!
rss() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$pid/status" 2>/dev/null; }
baseline=""
peak=0
last=0
for ((t = 10; t <= seconds; t += 10)); do
  sleep 10
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "soak: the demonstration ended after about $t s" >&2
    exit 1
  fi
  last=$(rss)
  [ "$last" -gt "$peak" ] && peak=$last
  [ $t -eq 60 ] && baseline=$last
  echo "soak: ${t} s ${last} MB"
done
kill "$pid"
wait "$pid" 2>/dev/null || true
baseline=${baseline:-$last}
growth=$((last - baseline))
echo "soak: ${seconds} s: ${baseline} MB after the first minute, ${last} MB at the end (peak ${peak} MB), growth ${growth} MB (allowed ${allowed} MB)"
[ "$growth" -le "$allowed" ]
