#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (no display needed); then
# builds the sanitizer preset (AddressSanitizer and UndefinedBehaviorSanitizer) and runs the
# tests again under it, so a memory fault or undefined behaviour fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
cmake --preset default
cmake --build --preset default -j "$(nproc)"
ctest --preset default
cmake --preset asan
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan
