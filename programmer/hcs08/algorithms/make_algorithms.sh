#!/bin/sh
# Builds the programming-algorithm files of the simulated HCS08 parts: each part's routines
# are assembled by our assembler Quorvelw and packed with the part's keyword lines and the
# CRC-16 trailer by s8p_pack (both from the build folder).
#
#   make_algorithms.sh [build folder] [output folder]
# Defaults: ../../../build and the shipped data folder.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../../../build"}
out=${2:-"$here/../../../data"}
quorvelw="$build/assembler/hcs08/Quorvelw"
pack="$build/programmer/hcs08/algorithms/s8p_pack"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/hcs08_flash.inc" "$work/"
for part in flat60k small8k; do
    cp "$here/$part.asm" "$work/"
    (cd "$work" && VARNOK_HEADLESS=1 "$quorvelw" "$part.asm" S >/dev/null) || {
        cat "$work/$part.err" >&2
        exit 1
    }
    name=$(echo "$part" | tr 'a-z' 'A-Z')
    "$pack" "$here/$part.keys" "$work/$part.s19" "$out/$name.S8P"
done
echo "wrote $out/FLAT60K.S8P and $out/SMALL8K.S8P"
