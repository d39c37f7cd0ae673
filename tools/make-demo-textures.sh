#!/usr/bin/env bash
# Redraws the engine's and the demonstration's textures into data/Materials with our texture writer.
# Usage: tools/make-demo-textures.sh [build folder]   (needs a display; runs under Xvfb)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 tools/demotextures.py "$work"
mkdir -p data/Materials
for name in tile2 stone2; do
  bash scripts/with-display.sh "$build/tools/maketexture" -rgba -mipmaps -smooth \
    "$work/$name.pam" "data/Materials/$name.tex"
done
mkdir -p data/Materials/Effects
bash scripts/with-display.sh "$build/tools/maketexture" -rgba -mipmaps -smooth \
  "$work/particle.pam" "data/Materials/Effects/default.tex"
