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

# Once more as on a machine that booted a moment ago: the monotonic clock starts at boot, so
# a test that takes its zero for "long ago" fails only there. A time namespace sets the clock
# back to under a minute where the kernel and our rights allow one.
mono=$(python3 -c 'import time; print(int(time.monotonic()))')
if [ "$mono" -lt 60 ]; then
  echo "test.sh: the monotonic clock already reads under a minute; the run above was the fresh-boot run"
elif unshare --time --monotonic=-$((mono - 20)) --fork true 2>/dev/null; then
  echo "test.sh: running the tests again with the monotonic clock reading about 20 seconds"
  mono=$(python3 -c 'import time; print(int(time.monotonic()))')
  unshare --time --monotonic=-$((mono - 20)) --fork ctest --preset default
else
  echo "test.sh: no time namespace here (unshare --time refused); the fresh-boot run is skipped"
fi

cmake --preset asan
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan
