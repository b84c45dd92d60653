#!/usr/bin/env bash
# Installs what is missing, builds, and starts the HCS08 debugger against the simulated
# target with the example program loaded. Without a display it runs a short example
# session offscreen, prints its status lines and exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
export VARNOK_SIMULATOR="${VARNOK_SIMULATOR:-hcs08}"
script=examples/hcs08/demo_window.brevik
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  script=examples/hcs08/demo.brevik
fi
exec build/debugger/hcs08/app/BrevikHCS08 examples/hcs08/demo.s19 -scriptfile "$script" "$@"
