#!/usr/bin/env bash
# Runs a command with an X display: the caller's when it has one, else a private Xvfb.
set -euo pipefail
# xdpyinfo comes with x11-utils, which the dependencies do not install; glxinfo (mesa-utils) does
# the same check where it is missing, so a desktop's own display is still found.
display_answers() {
  if command -v xdpyinfo >/dev/null 2>&1; then
    xdpyinfo >/dev/null 2>&1
  else
    glxinfo -B >/dev/null 2>&1
  fi
}
if [ -n "${DISPLAY:-}" ] && display_answers; then
  exec "$@"
fi
exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 +extension GLX +render -noreset" "$@"
