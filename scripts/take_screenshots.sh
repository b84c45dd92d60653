#!/usr/bin/env bash
# Pictures of windows a person uses, taken under a virtual display (Xvfb) against the
# simulated HCS08 board, into docs/screenshots/ (or the folder given as the first argument):
#   breakpoint_window.png            the breakpoint window with its rows after BR
#   variables_after_hidden_run.png   the variables window shown again after runs while hidden
#   asm_window_typed_line.png        the ASM window after a typed line was assembled
#   terminal_window_target_output.png the terminal window (SERIALON, GO) with what the
#                                    simulated target's program sent on its serial line
#   ctolvanhcs08_status_window.png   CTolvanHCS08's window, its status window at the stored size
#   windows/<program>_<window>.png   every window and dialog of the programs' window tables,
#                                    opened as a person opens them on a 1024x768 screen; the
#                                    tables' checks run on that display too and a window found
#                                    cut is named on standard error
# Needs a build (cmake --build --preset default) and the packages xvfb and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-docs/screenshots}")"
build="${BUILD_DIR:-build}"
mkdir -p "$out"
for tool in xvfb-run import; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install -y xvfb imagemagick)" >&2; exit 1; }
done

# The debugger's windows: the in-process tests that drive them save what they show.
VARNOK_SOURCE_DIR="$PWD" VARNOK_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/debugger/hcs08/app/tests/brevikhcs08_typed_input_e2e_test" \
  --gtest_filter='*Breakpoint*:*HiddenVariables*:*AsmWindow*:*TerminalWindow*' >/dev/null

# CTolvanHCS08 with a desktop file that stores a 800x440 main window and a 780x360 status
# window, kept open ("?") while the picture is taken.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cfg" "$work/run"
# The shipped desktop for this screen with the sizes changed (a file made for another screen
# would be replaced by the shipped one).
sed -e 's/^MAINWIN_WIDTH=.*/MAINWIN_WIDTH=800/' -e 's/^MAINWIN_HEIGHT=.*/MAINWIN_HEIGHT=440/' \
    -e 's/^STATUS_WIDTH=.*/STATUS_WIDTH=780/' -e 's/^STATUS_HEIGHT=.*/STATUS_HEIGHT=360/' \
    data/CTOLVAN1024.DSK > "$work/cfg/CTolvanHCS08.DSK"
printf 'CM %s/data/FLAT60K.S8P 1080\nEM\n' "$PWD" > "$work/script.txt"
(
  export VARNOK_CONFIG_DIR="$work/cfg" XDG_RUNTIME_DIR="$work/run" VARNOK_DATA_DIR="$PWD/data" \
         VARNOK_SIMULATOR=hcs08 VARNOK_SIM_MEMORY="$work/memory.bin"
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$0" "?" "$1" >/dev/null 2>&1 &
    pid=$!
    sleep 4
    import -window root -crop 820x470+0+0 "$2"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  ' "$PWD/$build/programmer/hcs08/app/CTolvanHCS08" "$work/script.txt" "$out/ctolvanhcs08_status_window.png"
)
# Every window of the window tables, on the smallest screen the programs support.
status=0
mkdir -p "$out/windows"
while IFS= read -r table; do
  if ! VARNOK_SOURCE_DIR="$PWD" VARNOK_SCREENSHOT_DIR="$out/windows" QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1024x768x24" "$table" >"$work/table.log" 2>&1; then
    echo "$(basename "$table"): windows found cut:" >&2
    grep -E '^  [a-z0-9_]+: ' "$work/table.log" >&2 || tail -n 20 "$work/table.log" >&2
    status=1
  fi
done < <(find "$build" -name '*_window_layout_test' -type f -perm -u+x | sort)
ls -l "$out"
echo "$(find "$out/windows" -name '*.png' | wc -l) windows in $out/windows"
exit "$status"
