#!/bin/sh
# A production line's step: programs and verifies one part with CTolvanHCS08, without a
# window, appends the programmer's status lines to a log under a dated header, and ends with
# the programmer's exit code (0: the part is good; the README's table says what the others
# mean).
#
#   program_part.sh OBJECT-FILE [LOG [ALGORITHM-FILE [MODULE-BASE]]]
#
# LOG defaults to program.log, the algorithm file to FLAT60K.S8P (the simulated part's, found
# in the config and data folders) and the module base to 1080. CTOLVAN names the programmer
# when it is not on the PATH; extra switches (a port: USB1, PCI1, PORT=...) go in
# CTOLVAN_SWITCHES. Try it without hardware:
#
#   VARNOK_SIMULATOR=hcs08 CTOLVAN=build/programmer/hcs08/app/CTolvanHCS08 \
#       sh examples/hcs08/program_part.sh programmer/hcs08/tests/fixtures/flash_demo.s19
set -u
if [ $# -lt 1 ] || [ $# -gt 4 ]; then
    echo "usage: program_part.sh OBJECT-FILE [LOG [ALGORITHM-FILE [MODULE-BASE]]]" >&2
    exit 2
fi
object=$1
log=${2:-program.log}
algorithm=${3:-FLAT60K.S8P}
base=${4:-1080}
programmer=${CTOLVAN:-CTolvanHCS08}

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
# The file names take the rest of their line, so names with blanks need no quotes.
cat > "$work/part.cfg" <<CFG
CM $algorithm $base
EM
BM
SS $object
PM
VM
CFG

echo "=== $(date '+%Y-%m-%d %H:%M:%S') $object" >> "$log" || exit 1
# shellcheck disable=SC2086 # the switches are separate words
"$programmer" HIDEAPP ${CTOLVAN_SWITCHES:-} "$work/part.cfg" >> "$log" 2>&1
code=$?
if [ "$code" -eq 0 ]; then
    echo "=== PASS" >> "$log"
    echo "PASS $object"
else
    echo "=== FAIL exit code $code" >> "$log"
    echo "FAIL $object: exit code $code (see $log)" >&2
fi
exit "$code"
