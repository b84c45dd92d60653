#!/bin/sh
# Runs the simulated cores' differential test on more generated programs than CI does:
#   run.sh [FIRST_SEED [COUNT [BUILD_DIR]]]   (defaults: 1000, 50, build)
# Each seed gives one program per core (V1, V2, V4); all must end alike run freely, by single
# steps, in short slices and with a breakpoint on every branch. Where qemu-m68k is installed,
# each V4 program's free run must also end as the same code does under qemu-m68k -cpu cfv4e
# (D0-D7, the condition codes and the data area).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
seed=${1:-1000}
count=${2:-50}
build=${3:-$root/build}
test_program="$build/sim/coldfire/tests/sim_coldfire_differential_test"
[ -x "$test_program" ] || { echo "run.sh: $test_program not built" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
qemu=
command -v qemu-m68k >/dev/null 2>&1 && qemu=--qemu
python3 "$here/generate.py" "$tmp" "$seed" "$count" $qemu
echo "seeds $seed..$((seed + count - 1)): $(ls "$tmp"/*.bin | wc -l) programs"
status=0
VARNOK_CF_DIFF_DIR="$tmp" VARNOK_CF_DIFF_STATE_DIR="$tmp" VARNOK_SOURCE_DIR="$root" "$test_program" --gtest_brief=1 \
    --gtest_filter='ColdFireCoreDifferential.FreeSteppedSlicedAndBreakpointRunsEndAlike' || status=1
if [ -n "$qemu" ]; then
    differ=0
    for user in "$tmp"/*.qemu; do
        name=$(basename "$user" .qemu)
        if ! qemu-m68k -cpu cfv4e "$user" > "$tmp/$name.peer" || ! cmp -s "$tmp/$name.peer" "$tmp/$name.state"; then
            echo "$name: the simulated core and qemu-m68k end differently"
            od -An -tx4 -N36 "$tmp/$name.state" | tr -s ' ' | sed 's/^/  simulated:/'
            od -An -tx4 -N36 "$tmp/$name.peer" | tr -s ' ' | sed 's/^/  qemu-m68k:/'
            differ=$((differ + 1))
        fi
    done
    echo "qemu-m68k: $differ of $(ls "$tmp"/*.qemu | wc -l) V4 programs differ"
    [ "$differ" -eq 0 ] || status=1
fi
exit $status
