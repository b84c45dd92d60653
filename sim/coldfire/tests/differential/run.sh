#!/bin/sh
# Runs the simulated cores' differential test on more generated programs than CI does:
#   run.sh [FIRST_SEED [COUNT [BUILD_DIR]]]   (defaults: 1000, 50, build)
# Each seed gives one program per core (V1, V2, V4); all must end alike run freely, by single
# steps, in short slices and with a breakpoint on every branch.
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
python3 "$here/generate.py" "$tmp" "$seed" "$count"
echo "seeds $seed..$((seed + count - 1)): $(ls "$tmp"/*.bin | wc -l) programs"
VARNOK_CF_DIFF_DIR="$tmp" VARNOK_SOURCE_DIR="$root" "$test_program" --gtest_brief=1 \
    --gtest_filter='ColdFireCoreDifferential.FreeSteppedSlicedAndBreakpointRunsEndAlike'
