#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build and test, skipping those already present.
# With --peers it also installs the programs the benchmarks measure ours against (the
# README's performance table): the HCS08 reference simulator shc08, qemu-m68k and the sdcc
# compiler (its HCS08 ELF for the load benchmark, its assembler for the assembler's). Building
# and testing never need them.
#   scripts/install-deps.sh [--peers]
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config make
  qt6-base-dev qt6-charts-dev libqscintilla2-qt6-dev libgl-dev libxkbcommon-dev
  libusb-1.0-0-dev libftdi1-dev libunicorn-dev
  libsimpleini-dev libfmt-dev libboost-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  gcc-m68k-linux-gnu binutils-m68k-linux-gnu
  srecord
  xauth python3
)
if [ "${1:-}" = "--peers" ]; then
  packages+=(sdcc-ucsim sdcc qemu-user)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
