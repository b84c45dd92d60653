#!/usr/bin/env bash
# Installs what is missing, builds, and starts the HCS08 debugger against the simulated target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
export VARNOK_SIMULATOR="${VARNOK_SIMULATOR:-hcs08}"
if [ -x build/debugger/hcs08/BrevikHCS08 ]; then
  exec build/debugger/hcs08/BrevikHCS08 "$@"
fi
echo "The debugger program is not built yet; running the tests instead."
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
exec ctest --preset default
