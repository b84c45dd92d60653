#!/usr/bin/env bash
# The tool set installed into a temporary prefix and used from there, on a fresh
# configuration: Scrivel assembles a source with F4 (Quorvelw, found beside it), starts the
# debugger with the result on F6 (BrevikHCS08 loads it into the simulated part), and Kestrum
# reports the installation complete. Kestrum run from the build folder recognises it.
# Arguments: the build folder.
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnok_install_XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" || { cat "$scratch/install.log"; fail "install"; }

# What the install holds: every program, both libraries with headers, the links, the window
# module, the data and the udev rule.
for program in BrevikHCS08 BrevikCFW Scrivel Quorvelw Quorvel32w TolvanHCS08 CTolvanHCS08 TolvanCFZ CTolvanCFZ \
               Wendle Strelka Zindel Tilmora Rudmere Portvell Kestrum; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
for file in lib/libtavrin_hcs08z.so lib/libtavrin_cfz.so include/tavrin_hcs08z.h include/tavrin_cfz.h \
            bin/libKelvane08.so bin/libKelvanecf.so bin/libPravoline.so lib/varnok/libvarnok_quorvel_window.so \
            share/varnok/SCRIVEL.DEF share/varnok/FLAT60K.S8P lib/udev/rules.d/99-varnok-cables.rules; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done

# A fresh user: empty config folder, no display, the simulated HCS08 part, nothing of the build.
export VARNOK_CONFIG_DIR=$scratch/cfg XDG_RUNTIME_DIR=$scratch/run QT_QPA_PLATFORM=offscreen VARNOK_SIMULATOR=hcs08
export DISPLAY= WAYLAND_DISPLAY=
unset VARNOK_DATA_DIR VARNOK_WINDOW_MODULE_DIR VARNOK_SOURCE_DIR
mkdir -p "$VARNOK_CONFIG_DIR" "$XDG_RUNTIME_DIR" "$scratch/work"
chmod 700 "$XDG_RUNTIME_DIR"
cat > "$scratch/work/blink.asm" <<'ASM'
        ORG     $0100
START:  LDHX    #$0100
        TXS
        LDA     #$5A
        STA     $80
LOOP:   BRA     LOOP
ASM
# The debugger, started by F6, logs what it loaded into RAM and ends.
printf 'LOGFILE %s\nDUMP 0100 0107\nLOGFILE\nQUIT\n' "$scratch/debugger.log" > "$VARNOK_CONFIG_DIR/startup.brevik"

cd "$scratch/work"
VARNOK_SCRIVEL_KEYS=F4,F6 VARNOK_SCRIVEL_QUIT_MS=200 "$prefix/bin/Scrivel" blink.asm > "$scratch/scrivel.out" 2>&1 ||
  { cat "$scratch/scrivel.out"; fail "Scrivel ended with $?"; }
grep -q "^Scrivel: F4: Success" "$scratch/scrivel.out" || { cat "$scratch/scrivel.out"; fail "F4 did not assemble"; }
[ -f blink.s19 ] || fail "F4 left no blink.s19"
grep -q "NAME=$prefix/bin/Quorvelw" "$VARNOK_CONFIG_DIR/Scrivel.ini" || fail "Scrivel.ini does not name the installed Quorvelw"
loaded() { tr -s ' ' < "$scratch/debugger.log" 2>/dev/null | grep -qi "45 01 00 94 A6 5A B7 80"; }
for _ in $(seq 1 200); do loaded && break; sleep 0.1; done
loaded || { cat "$scratch/scrivel.out" "$scratch/debugger.log" 2>&1; fail "the debugger did not load the assembled program"; }

VARNOK_UTILITY_AUTORUN=1 "$prefix/bin/Kestrum" > "$scratch/kestrum.out" 2>&1 || { cat "$scratch/kestrum.out"; fail "Kestrum"; }
grep -qx "The installation in $prefix is complete." "$scratch/kestrum.out" ||
  { cat "$scratch/kestrum.out"; fail "Kestrum does not report the installation complete"; }

# From the build folder, Kestrum checks the build folder.
VARNOK_UTILITY_AUTORUN=1 "$build/utilities/app/Kestrum" > "$scratch/kestrum_build.out" 2>&1 ||
  { cat "$scratch/kestrum_build.out"; fail "Kestrum in the build folder"; }
grep -q "^Checked the build folder $build: " "$scratch/kestrum_build.out" &&
  grep -qx "The build folder $build is complete." "$scratch/kestrum_build.out" ||
  { cat "$scratch/kestrum_build.out"; fail "Kestrum does not recognise the build folder"; }
echo "installed into $prefix and used from there: F4, F6 and Kestrum"
