#!/bin/sh
# Builds the programming-algorithm files of the simulated ColdFire parts: each part's routines
# are assembled by our assembler Quorvel32w and packed with the part's keyword lines and the
# CRC-16 trailer by s8p_pack (the algorithm-file packer; both from the build folder).
#
#   make_algorithms.sh [build folder] [output folder]
# Defaults: ../../../build and the shipped data folder.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../../../build"}
out=${2:-"$here/../../../data"}
quorvel="$build/assembler/coldfire/Quorvel32w"
pack="$build/programmer/hcs08/algorithms/s8p_pack"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/cf_*.inc "$work/"
for part in cfv1 cfv2 cfv4; do
    cp "$here/$part.asm" "$work/"
    (cd "$work" && VARNOK_HEADLESS=1 "$quorvel" "$part.asm" S >/dev/null) || {
        cat "$work/$part.ERR" >&2
        exit 1
    }
    [ -s "$work/$part.s19" ] || {
        cat "$work/$part.ERR" >&2
        exit 1
    }
    name=$(echo "$part" | tr 'a-z' 'A-Z')
    "$pack" "$here/$part.keys" "$work/$part.s19" "$out/$name.CFP"
done
echo "wrote $out/CFV1.CFP, $out/CFV2.CFP and $out/CFV4.CFP"
