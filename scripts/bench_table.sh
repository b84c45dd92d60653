#!/bin/bash
# Runs the benchmarks behind the README's performance table (each runs its peer in the same
# run where the peer is installed: shc08, srec_cat, readelf, qemu-m68k, sdas6808,
# m68k-linux-gnu-as) and writes the table with the date and the machine. With --readme the
# table in README.md is replaced by the new one; else it goes to standard output.
#   scripts/bench_table.sh [--readme] [BUILD_DIR]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
# The peers (shc08, qemu-m68k, sdcc) where Debian packages them; without them their columns read
# "not installed".
bash "$here/scripts/install-deps.sh" --peers || echo "bench_table: the peers could not be installed" >&2
readme=0
if [ "${1:-}" = "--readme" ]; then
  readme=1
  shift
fi
build="$(cd "${1:-$here/build}" && pwd)"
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

def verdict(ratio, limit):
    return "limit %gx: %s" % (limit, "met" if ratio <= limit else "NOT met")

# what, benchmark, program, peer counter, peer text. Every limit is a ratio to the peer's
# figure from the same run (limit_ratio), never a wall time of its own.
rows = [
    ("`BrevikHCS08` start and QUIT", "BM_BrevikHCS08StartQuit", "bench_program_starts", "shc08_start_s", "`shc08` start and exit"),
    ("`BrevikCFW` start and QUIT", "BM_BrevikCFWStartQuit", "bench_program_starts", "shc08_start_s", "`shc08` start and exit"),
    ("`BrevikCFW V234` start and QUIT", "BM_BrevikCFWV234StartQuit", "bench_program_starts", "shc08_start_s", "`shc08` start and exit"),
    ("`CTolvanHCS08` start and QU", "BM_CTolvanHCS08StartQuit", "bench_program_starts", "shc08_start_s", "`shc08` start and exit"),
    ("`CTolvanCFZ` start and QU", "BM_CTolvanCFZStartQuit", "bench_program_starts", "shc08_start_s", "`shc08` start and exit"),
    ("`CTolvanCFZ` PM and VM of 60 KB, V1, fast pace", "BM_CTolvanCFZProgramVerify60K", "bench_program_starts", None, None),
    ("`BrevikHCS08` start to the first macro line", "BM_StartupToFirstMacroLine", "bench_brevik_hcs08", "shc08_start_s", "`shc08` start and exit"),
    ("`STEP` from a macro, headless (no display, so no window is repainted)", "BM_StepInProgram", "bench_brevik_hcs08", "shc08_step_s", "`shc08` step"),
    ("`STEP` from a macro, the windows on a (virtual) display", "BM_StepInProgramWithWindows", "bench_brevik_hcs08", "shc08_step_s", "`shc08` step"),
    ("`HLOAD` of a 4.8 MB S-record file", "BM_HloadSrecords", "bench_brevik_hcs08", "srec_cat_s", "`srec_cat` reading it"),
    ("`BrevikCFW` GO to a breakpoint 50 M instructions away", "BM_GoToBreakpoint50M", "bench_brevik_cfw", "qemu_s", "`qemu-m68k` running the same loop, whole run"),
    ("`BrevikCFW V234` `HLOAD` of an ELF with 2.7 MB of code", "BM_HloadElfV234", "bench_brevik_cfw", None, None),
    ("`BrevikCFW` `HLOAD` of an ELF with 120 KB of code into the V1 part's flash", "BM_HloadElfV1", "bench_brevik_cfw", None, None),
    ("HCS08 `GO` to a breakpoint 50 M bus cycles away, fast pace", "BM_GoToBreakpoint", "bench_session_hcs08_speed", "shc08_s", "`shc08`"),
    ("HCS08 `DUMP` of 4 KB", "BM_Dump4K", "bench_session_hcs08_speed", None, None),
]
lines = []
def failed(what, program, b):
    lines.append("| %s (`%s`) | error: %s | | |" % (what, program, b.get("error_message", "")))
for what, name, program, peer_key, peer_text in rows:
    b = results.get(name)
    if not b:
        continue
    if b.get("error_occurred"):
        failed(what, program, b)
        continue
    ours = seconds(b)
    peer = b.get(peer_key) if peer_key else None
    limit = b.get("limit_ratio")
    judged = ""
    if peer:
        ratio = ours / peer
        judged = "%.1fx" % ratio + ("; " + verdict(ratio, limit) if limit else "")
    elif peer_key:
        judged = "no peer, no verdict" if limit is None else "no peer: not judged"
    lines.append("| %s (`%s`) | %s | %s | %s |" % (
        what, program, fmt_s(ours), ("%s: %s" % (peer_text, fmt_s(peer))) if peer else ("not installed" if peer_key else ""),
        judged))
for name, b in sorted(results.items()):
    if not name.startswith("BM_Load"):
        continue
    what = "ELF load %s (`bench_debuginfo_readers`)" % name[len("BM_Load"):]
    if b.get("error_occurred"):
        failed(what[:-len(" (`bench_debuginfo_readers`)")], "bench_debuginfo_readers", b)
        continue
    peak = b.get("peak_MB"); whole = b.get("process_peak_MB"); per = b.get("peak_per_file_size")
    readelf = b.get("readelf_ms"); readelf_peak = b.get("readelf_peak_MB")
    lines.append("| %s | %s%s%s | %s | %s |" % (
        what, fmt_s(seconds(b)), (", the load %.1f MB" % peak) if peak else "",
        (", the whole process %.1f MB peak" % whole) if whole else "",
        ("`readelf`: %.3g ms, %.1f MB peak" % (readelf, readelf_peak or 0)) if readelf else "",
        "; ".join(x for x in (("%.2fx readelf's time" % (seconds(b) * 1e3 / readelf)) if readelf else "",
                              ("the load's rise %.2fx the file size (limit 3x): %s" % (per, "met" if per <= 3 else "NOT met")) if per else "") if x)))
b = results.get("BM_CTolvanHCS08ProgramVerifyRealtime")
if b:
    what = "`CTolvanHCS08` PM and VM of 60 KB, realtime pace, flash timed"
    if b.get("error_occurred"):
        failed(what, "bench_program_starts", b)
    else:
        lines.append("| %s (`bench_program_starts`) | %s wall, %.2f s CPU | | %.2f CPU per wall second |" % (
            what, fmt_s(seconds(b)), b.get("cpu_s", 0), b.get("cpu_per_wall", 0)))
b = results.get("BM_CTolvanCFZProgramVerify60KRealtime")
if b:
    what = "`CTolvanCFZ` PM and VM of 60 KB, V1, realtime pace"
    if b.get("error_occurred"):
        failed(what, "bench_program_starts", b)
    else:
        floor = b.get("flash_s", 0) + b.get("wire_s", 0)
        ratio = seconds(b) / floor if floor else 0
        lines.append("| %s (`bench_program_starts`) | %s wall (program %s, verify %s), %.2f s CPU | the part's own floor: flash %s + verify's wire %s = %s | %.2fx the floor; %s |" % (
            what, fmt_s(seconds(b)), fmt_s(b.get("program_s", 0)), fmt_s(b.get("verify_s", 0)), b.get("cpu_s", 0),
            fmt_s(b.get("flash_s", 0)), fmt_s(b.get("wire_s", 0)), fmt_s(floor), ratio, verdict(ratio, b.get("limit_ratio", 0))))
        if "checksum_s" in b and b.get("wire_s"):
            share = b["checksum_s"] / b["wire_s"]
            lines.append("| `CTolvanCFZ` VC (the part's own checksum) of 60 KB, V1, realtime pace (`bench_program_starts`) | %s | reading the module over the wire: %s | %.2f of the read; limit 1/6: %s |" % (
                fmt_s(b["checksum_s"]), fmt_s(b["wire_s"]), share, "met" if share <= 1 / 6 else "NOT met"))
for name in ("BM_QuorvelwLongLine",):
    b = results.get(name)
    if b and not b.get("error_occurred"):
        lines.append("| `Quorvelw` one `DB` line of 10 M items (%.0f MB) with listing and S-records (`bench_assembler_hcs08_long_line`) | %s, %.0f MB peak | the same items 16 to a line: %s | %.2fx the line's size in memory (limit 6x); %.2fx the short lines' time (limit 2x) |" % (
            b.get("line_MB", 0), fmt_s(seconds(b)), b.get("peak_MB", 0), fmt_s(b.get("short_ms", 0) / 1e3),
            b.get("peak_per_line", 0), b.get("long_per_short", 0)))
b = results.get("BM_ProgramAndVerify60K")
if b:
    if b.get("error_occurred"):
        failed("HCS08 PM and VM of 60 KB", "bench_programmer_hcs08", b)
    else:
        lines.append("| HCS08 PM and VM of 60 KB (`bench_programmer_hcs08`) | %s host, %.2f s simulated | the flash's own time: %.2f s | %.2fx the flash's time; limit 2x: %s |" % (
            fmt_s(seconds(b)), b.get("simulated_s", 0), b.get("flash_s", 0), b.get("ratio", 0),
            "met" if b.get("ratio", 99) <= 2 else "NOT met"))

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
if not lines:
    sys.stderr.write("bench_table: no benchmark gave a row; README.md is left as it was\n")
    sys.exit(1)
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
