#!/usr/bin/env bash
# Builds the clang libFuzzer targets (the `fuzz` preset) and runs every target for the given
# number of minutes, a few at a time, then prints a table of runs, coverage and findings.
#
#   scripts/fuzz.sh [minutes per target, default 2] [pattern: only targets whose name holds it]
#
# Each target starts from its committed seed corpus (fuzz/<module>/corpus/<target>) and
# keeps what it finds new in build-fuzz/fuzz-runs/<target>/corpus, so later runs go on
# from there; the committed corpus is never written. A finding (crash, leak, time-out,
# out-of-memory) is saved as build-fuzz/fuzz-runs/<target>/findings/<kind>-<hash> (those of
# the run before move to findings.earlier); replay it with `build-fuzz/.../fuzz_<target> <file>`.
# FUZZ_JOBS targets run at once (default 4).
# The exit code is 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-2}
pattern=${2:-}
jobs=${FUZZ_JOBS:-4}
if ! [[ $minutes =~ ^[0-9]+$ ]] || [ "$minutes" -lt 1 ]; then
    echo "usage: scripts/fuzz.sh [minutes per target] [target pattern]" >&2
    exit 2
fi

cmake --preset fuzz >/dev/null
manifest=build-fuzz/fuzz_targets.txt
mapfile -t targets < <(cut -f1 "$manifest" | grep -F -- "$pattern" || true)
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz target matches '$pattern'" >&2
    exit 2
fi
echo "building ${#targets[@]} fuzz targets ..."
cmake --build --preset fuzz -j 8 --target "${targets[@]/#/fuzz_}" >/dev/null

runs=$PWD/build-fuzz/fuzz-runs
seconds=$((minutes * 60))
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/cmake/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
    local name=$1 exe seeds dir
    exe=$(awk -F'\t' -v n="$name" '$1 == n { print $2 }' "$manifest")
    seeds=$(awk -F'\t' -v n="$name" '$1 == n { print $3 }' "$manifest")
    dir=$runs/$name
    # Findings of an earlier run are kept aside, so the table shows this run's only.
    if [ -n "$(ls -A "$dir/findings" 2>/dev/null)" ]; then
        rm -rf "$dir/findings.earlier"
        mv "$dir/findings" "$dir/findings.earlier"
    fi
    mkdir -p "$dir/corpus" "$dir/findings"
    # A time-out of 10 s per input and 2 GB: anything slower or bigger is a finding.
    "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$dir/findings/" "$dir/corpus" "$seeds" >"$dir/log" 2>&1 || true
}

echo "running each target for $minutes minute(s), $jobs at a time ..."
for name in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_one "$name" &
done
wait

printf '\n%-36s %12s %8s %8s %8s  %s\n' target runs cov ft corpus findings
status=0
for name in "${targets[@]}"; do
    dir=$runs/$name
    log=$dir/log
    runs_done=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
    ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
    corpus_size=$(find "$dir/corpus" -type f | wc -l)
    # A slow input (over 10 s, under the time-out) is worth a look but is no fault.
    slow=$(find "$dir/findings" -type f -name 'slow-unit-*' | wc -l)
    found=$(find "$dir/findings" -type f ! -name 'slow-unit-*' | wc -l)
    if [ -z "$runs_done" ]; then
        # The run ended early (a finding): count what the last status line says.
        runs_done=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
    fi
    what=$found
    if [ "$found" -gt 0 ]; then
        status=1
        what="$found: $(find "$dir/findings" -type f ! -name 'slow-unit-*' -printf '%f ' | head -c 120)"
    elif grep -q -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log"; then
        status=1
        what="see $log"
    fi
    [ "$slow" -gt 0 ] && what="$what ($slow slow input)"
    printf '%-36s %12s %8s %8s %8s  %s\n' "$name" "${runs_done:-?}" "${cov:-?}" "${ft:-?}" "$corpus_size" "$what"
done
echo
echo "logs, corpora and findings: $runs/<target>/"
exit $status
