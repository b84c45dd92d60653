#!/bin/sh
# Rebuilds demo.s19 and demo.map from demo.asm with our assembler Quorvelw (headless). The
# assembler is taken from the build folder given as the first argument (default: build).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../../build"}
quorvelw="$build/assembler/hcs08/Quorvelw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/demo.asm" "$work/demo.asm"
(cd "$work" && VARNOK_HEADLESS=1 "$quorvelw" demo.asm S D ^)
cp "$work/demo.s19" "$here/demo.s19"
cp "$work/demo.map" "$here/demo.map"
echo "wrote $here/demo.s19 and $here/demo.map"
