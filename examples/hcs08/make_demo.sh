#!/bin/sh
# Rebuilds demo.s19 from demo.asm with sdcc's HCS08 assembler and linker. The listing and
# the linker's own map are not kept: the debugger reads MAP debug files of its own format,
# which our assembler will write beside the S19 file.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/demo.asm" "$work/demo.asm"
(cd "$work" && sdas6808 -plosgff demo.asm && sdld6808 -n -s demo.s19 demo.rel)
cp "$work/demo.s19" "$here/demo.s19"
echo "wrote $here/demo.s19"
