#!/usr/bin/env bash
# Installs every Debian package the engine, its tests and its benchmarks need.
# Safe to re-run: it does nothing when all packages are already present.
set -euo pipefail

packages=(
  build-essential g++ clang libclang-rt-14-dev cmake ninja-build pkg-config git
  libsdl2-dev libglew-dev libgl1-mesa-dev libgl1-mesa-dri mesa-utils xvfb xauth
  liblua5.1-0-dev lua5.1 libtolua++5.1-dev
  zlib1g-dev libminizip-dev zip libfreetype-dev
  librecast-dev libopenal-dev libopenal1 libenet-dev libbullet-dev
  libgtest-dev libgmock-dev libbenchmark-dev libglm-dev
  fonts-liberation locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages (${missing[*]}); run as root" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
