#!/bin/bash
# Runs the benchmarks behind the README's performance table (each runs its peer in the same
# run where the peer is installed: shc08, srec_cat, readelf, qemu-m68k, sdas6808,
# m68k-linux-gnu-as) and writes the table with the date and the machine. With --readme the
# table in README.md is replaced by the new one; else it goes to standard output.
#   scripts/bench_table.sh [--readme] [BUILD_DIR]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
readme=0
if [ "${1:-}" = "--readme" ]; then
  readme=1
  shift
fi
build="${1:-$here/build}"
export VARNOK_SOURCE_DIR="$here"
out="$(mktemp -d /tmp/varnok_bench_table_XXXXXX)"
trap 'rm -rf "$out"' EXIT

# bench program (under the build folder), benchmark filter
runs=(
  "bench/program_starts/bench_program_starts|."
  "bench/debugger_hcs08_app/bench_brevik_hcs08|."
  "bench/debugger_coldfire_app/bench_brevik_cfw|."
  "bench/session_hcs08/bench_session_hcs08_speed|Go|Dump"
  "bench/programmer_hcs08/bench_programmer_hcs08|ProgramAndVerify"
  "bench/debuginfo_readers/bench_debuginfo_readers|."
  "bench/assembler_hcs08/bench_assembler_hcs08_long_line|."
)
for r in "${runs[@]}"; do
  program="$build/${r%%|*}"
  filter="${r#*|}"
  name="$(basename "$program")"
  if [ ! -x "$program" ]; then
    echo "bench_table: $program is not built; its rows are left out" >&2
    continue
  fi
  echo "bench_table: running $name" >&2
  (cd "$build" && "$program" --benchmark_filter="$filter" --benchmark_format=json >"$out/$name.json" 2>"$out/$name.err") ||
    echo "bench_table: $name failed (see its rows)" >&2
done

python3 - "$out" "$here/README.md" "$readme" <<'EOF'
import glob, json, os, platform, subprocess, sys, datetime

out, readme_path, write_readme = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
results = {}
for f in glob.glob(os.path.join(out, "*.json")):
    try:
        data = json.load(open(f))
    except Exception:
        continue
    for b in data.get("benchmarks", []):
        results[b["name"].split("/")[0]] = b

def seconds(b):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
    return b["real_time"] * scale

def fmt_s(s):
    if s >= 1: return "%.2f s" % s
    if s >= 1e-3: return "%.3g ms" % (s * 1e3)
    return "%.3g ms" % (s * 1e3)

# what, benchmark, program, peer counter, peer text
rows = [
    ("`BrevikHCS08` start and QUIT", "BM_BrevikHCS08StartQuit", "bench_program_starts", "shc08_start_s", "`shc08` start and exit"),
    ("`BrevikCFW` start and QUIT", "BM_BrevikCFWStartQuit", "bench_program_starts", "shc08_start_s", "`shc08` start and exit"),
    ("`BrevikCFW V234` start and QUIT", "BM_BrevikCFWV234StartQuit", "bench_program_starts", "shc08_start_s", "`shc08` start and exit"),
    ("`CTolvanHCS08` start and QU", "BM_CTolvanHCS08StartQuit", "bench_program_starts", None, None),
    ("`CTolvanCFZ` PM and VM of 60 KB, V1, fast pace", "BM_CTolvanCFZProgramVerify60K", "bench_program_starts", None, None),
    ("`BrevikHCS08` start to the first macro line", "BM_StartupToFirstMacroLine", "bench_brevik_hcs08", "shc08_start_s", "`shc08` start and exit"),
    ("`STEP` from a macro, with its window refreshes", "BM_StepInProgram", "bench_brevik_hcs08", "shc08_step_s", "`shc08` step"),
    ("`HLOAD` of a 1.2 MB S-record file", "BM_HloadSrecords", "bench_brevik_hcs08", "srec_cat_s", "`srec_cat` reading it"),
    ("`BrevikCFW` GO to a breakpoint 10 M instructions away", "BM_GoToBreakpoint10M", "bench_brevik_cfw", "qemu_s", "`qemu-m68k`"),
    ("`BrevikCFW V234` `HLOAD` of an ELF with 2.7 MB of code", "BM_HloadElfV234", "bench_brevik_cfw", None, None),
    ("`BrevikCFW` `HLOAD` of an ELF with 120 KB of code into the V1 part's flash", "BM_HloadElfV1", "bench_brevik_cfw", None, None),
    ("HCS08 `GO` to a breakpoint 50 M bus cycles away, fast pace", "BM_GoToBreakpoint", "bench_session_hcs08_speed", "shc08_s", "`shc08`"),
    ("HCS08 `DUMP` of 4 KB", "BM_Dump4K", "bench_session_hcs08_speed", None, None),
]
lines = []
for what, name, program, peer_key, peer_text in rows:
    b = results.get(name)
    if not b:
        continue
    if b.get("error_occurred"):
        lines.append("| %s (`%s`) | failed: %s | | |" % (what, program, b.get("error_message", "")))
        continue
    ours = seconds(b)
    peer = b.get(peer_key) if peer_key else None
    limit = b.get("limit_s")
    ratio = ("%.1fx" % (ours / peer)) if peer else ""
    verdict = ""
    if limit:
        verdict = "limit %s: %s" % (fmt_s(limit), "met" if ours <= limit else "NOT met")
    lines.append("| %s (`%s`) | %s | %s | %s |" % (
        what, program, fmt_s(ours), ("%s: %s" % (peer_text, fmt_s(peer))) if peer else "not installed" if peer_key else "",
        "; ".join(x for x in (ratio, verdict) if x)))
for name, b in sorted(results.items()):
    if not name.startswith("BM_Load") or b.get("error_occurred"):
        continue
    peak = b.get("peak_MB"); per = b.get("peak_per_file_size"); readelf = b.get("readelf_ms")
    lines.append("| ELF load %s (`bench_debuginfo_readers`) | %s%s | %s | %s |" % (
        name[len("BM_Load"):], fmt_s(seconds(b)), (", %.1f MB peak" % peak) if peak else "",
        ("`readelf`: %.3g ms" % readelf) if readelf else "",
        ("%.2fx the file size in memory (limit 3x)" % per) if per else ""))
for name, what in (("BM_CTolvanHCS08ProgramVerifyRealtime", "`CTolvanHCS08` PM and VM of 60 KB, realtime pace"),
                   ("BM_CTolvanCFZProgramVerify60KRealtime", "`CTolvanCFZ` PM and VM of 60 KB, V1, realtime pace")):
    b = results.get(name)
    if b and not b.get("error_occurred"):
        limit = b.get("limit_s")
        split = (" (program %s, verify %s)" % (fmt_s(b["program_s"]), fmt_s(b["verify_s"]))) if "program_s" in b else ""
        lines.append("| %s (`bench_program_starts`) | %s wall%s, %.2f s CPU | | %.2f CPU per wall second%s |" % (
            what, fmt_s(seconds(b)), split, b.get("cpu_s", 0), b.get("cpu_per_wall", 0),
            ("; limit %s: %s" % (fmt_s(limit), "met" if seconds(b) <= limit else "NOT met")) if limit else ""))
for name in ("BM_QuorvelwLongLine",):
    b = results.get(name)
    if b and not b.get("error_occurred"):
        lines.append("| `Quorvelw` one `DB` line of 10 M items (%.0f MB) with listing and S-records (`bench_assembler_hcs08_long_line`) | %s, %.0f MB peak | the same items 16 to a line: %s | %.2fx the line's size in memory (limit 6x); %.2fx the short lines' time (limit 2x) |" % (
            b.get("line_MB", 0), fmt_s(seconds(b)), b.get("peak_MB", 0), fmt_s(b.get("short_ms", 0) / 1e3),
            b.get("peak_per_line", 0), b.get("long_per_short", 0)))
for name in ("BM_ProgramAndVerify60K",):
    b = results.get(name)
    if b and not b.get("error_occurred"):
        lines.append("| HCS08 PM and VM of 60 KB (`bench_programmer_hcs08`) | %s host, %.2f s simulated | the flash's own time: %.2f s | %.2fx the flash's time (limit 2x) |" % (
            fmt_s(seconds(b)), b.get("simulated_s", 0), b.get("flash_s", 0), b.get("ratio", 0)))

cpu = "unknown"
try:
    for l in open("/proc/cpuinfo"):
        if l.startswith("model name"):
            cpu = l.split(":", 1)[1].strip()
            break
except OSError:
    pass
head = "Measured on %s, %s (%d cores; load average %.1f) by `scripts/bench_table.sh` (each benchmark runs its peer in the same run where it is installed):" % (
    datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M UTC"), cpu, os.cpu_count() or 0, os.getloadavg()[0])
table = [head, "", "| what | ours | peer | ratio, limit |", "|---|---|---|---|"] + lines
text = "\n".join(table) + "\n"
if not write_readme:
    sys.stdout.write(text)
    sys.exit(0)
readme = open(readme_path).read().split("\n")
start = next(i for i, l in enumerate(readme) if l.startswith("Measured on"))
end = start + 1
while end < len(readme) and (readme[end] == "" and end == start + 1 or readme[end].startswith("|")):
    end += 1
readme[start:end] = table
open(readme_path, "w").write("\n".join(readme))
print("bench_table: README.md's table replaced (%d rows)" % len(lines))
EOF
