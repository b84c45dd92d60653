#!/bin/sh
# Records the host's wire traffic (VARNOK_SIM_WIRE_LOG) of scripted sessions of the real
# programs against every simulated board, one log per session, so that two builds of the
# host code can be compared byte by byte:
#
#   scripts/record_wire_traffic.sh OUTDIR [BUILD-DIR]     (BUILD-DIR defaults to build)
#   scripts/record_wire_traffic.sh --compare AFTER BEFORE BEFORE-AGAIN [BEFORE...]
#
# The sessions: BrevikHCS08 macro sessions over each of its cables, CTolvanHCS08 command
# files, BrevikCFW on the V1 part and on the V2 and V4 boards, CTolvanCFZ on both families,
# and the C clients of the two libraries. OUTDIR receives <session>.wire.gz (the traffic),
# <session>.out (standard output and error, the temporary folder's name replaced by {dir})
# and <session>.code (the exit code).
#
# A few frames differ from run to run of the same build: what the simulated cables'
# free-running timers read (and so the SYNC results and what the host computes from them),
# the random block number of the programmer's UDP discovery, a loop count the programmer
# times on the host. --compare therefore takes several recordings of the old build: a line
# that is the same in all of them must be the same, byte for byte, in AFTER; a line that
# differs between them must in AFTER still come from the same device, in the same direction,
# with as many bytes. A timer reading or a bit of a timed count can happen to agree in every
# old recording, so a received line (one the simulator wrote) that differs, or a line within
# 64 lines of one that varies, is listed and the session marked "received" or "amid"
# rather than failed. Every session must
# have as many lines and the same exit code. The comparison ends non-zero when a session
# differs or is missing.
set -u

here=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = "--compare" ]; then
    [ $# -ge 4 ] || { echo "usage: record_wire_traffic.sh --compare AFTER BEFORE BEFORE-AGAIN [BEFORE...]" >&2; exit 2; }
    shift
    exec python3 - "$@" <<'PYTHON'
import bisect, gzip, os, re, sys

after, baselines = sys.argv[1], sys.argv[2:]
NEAR = 64  # lines either side of a line that varies whose bits may vary with it
HEX = re.compile(r"^[0-9A-F]{2}$")

def shape(line):
    words = line.split(" ")
    for i, w in enumerate(words):
        if w in (">", "<", "="):
            return (" ".join(words[:i]), w, len(words) - i - 1)
    return (line, "", 0)

def data_bytes(line):
    return sum(1 for w in line.split(" ") if HEX.match(w))

def lines(path):
    with gzip.open(path, "rt") as f:
        return f.read().splitlines()

def code(folder, name):
    try:
        with open(os.path.join(folder, name + ".code")) as f:
            return f.read().strip()
    except OSError:
        return None

status = 0
totals = [0, 0, 0, 0]  # lines, stable, varying, bytes compared
names = sorted(n[:-8] for n in os.listdir(baselines[0]) if n.endswith(".wire.gz"))
same_sessions = received_sessions = 0
for name in names:
    paths = [os.path.join(b, name + ".wire.gz") for b in baselines] + [os.path.join(after, name + ".wire.gz")]
    if not all(os.path.exists(p) for p in paths):
        print(f"MISSING  {name}")
        status = 1
        continue
    runs = [lines(p) for p in paths]
    olds, new = runs[:-1], runs[-1]
    # A host-timed loop can make one old recording longer: the stable lines are those of the
    # largest group of old recordings that have the same length.
    lengths = [len(r) for r in olds]
    length = max(set(lengths), key=lengths.count)
    group = [r for r in olds if len(r) == length]
    reference, others = group[0], group[1:]
    problems, notes = [], []
    if len(group) < 2:
        problems.append("no two old recordings have the same length")
    elif len(group) < len(olds):
        notes.append(f"{len(olds) - len(group)} old recording(s) of another length left out")
    if len(new) != length:
        problems.append(f"{len(new)} lines after, {length} before")
    stable = varying = compared = received = nearby = 0
    if not problems:
        varies = [i for i, line in enumerate(reference) if any(r[i] != line for r in others)]
        def near_varying(i):
            k = bisect.bisect_left(varies, i - NEAR)
            return k < len(varies) and varies[k] <= i + NEAR
        for i, line in enumerate(reference):
            if all(r[i] == line for r in others):
                stable += 1
                compared += data_bytes(line)
                if new[i] == line:
                    continue
                if shape(new[i]) == shape(line) and shape(line)[1] == "<":
                    received += 1
                    if received <= 3:
                        notes.append(f"line {i + 1}, from the simulator: {line}  ->  {new[i]}")
                    continue
                if shape(new[i]) == shape(line) and near_varying(i):
                    nearby += 1
                    if nearby <= 3:
                        notes.append(f"line {i + 1}, amid lines that vary: {line}  ->  {new[i]}")
                    continue
            else:
                varying += 1
                if shape(new[i]) == shape(line):
                    continue
            if len(problems) < 3:
                problems.append(f"line {i + 1}: {line}  ->  {new[i]}")
            else:
                problems[-1] = "... and more lines differ"
    if received > 3:
        notes.append(f"... {received} received lines differ in all")
    if nearby > 3:
        notes.append(f"... {nearby} lines amid lines that vary differ in all")
    before_code, after_code = code(baselines[0], name), code(after, name)
    if before_code != after_code:
        problems.append(f"exit code {before_code} before, {after_code} after")
    totals[0] += length
    totals[1] += stable
    totals[2] += varying
    totals[3] += compared
    verdict = "DIFFERS" if problems else "amid" if nearby else "received" if received else "same"
    print(f"{verdict:8} {name:32} {length:9} lines, {stable:9} the same in every old recording "
          f"({compared} bytes compared), {varying} that vary")
    for p in problems + notes:
        print("         " + p)
    if problems:
        status = 1
    elif received or nearby:
        received_sessions += 1
    else:
        same_sessions += 1
print(f"{same_sessions} of {len(names)} sessions identical, {received_sessions} more that differ only in values "
      f"read from the simulator or amid lines that vary from run to run, {len(names) - same_sessions - received_sessions} "
      f"differing; {totals[0]} lines, {totals[1]} of them the same in all old recordings and compared byte by byte "
      f"({totals[3]} bytes), {totals[2]} varying from run to run and compared by device, direction and length")
sys.exit(status)
PYTHON
fi

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: record_wire_traffic.sh OUTDIR [BUILD-DIR]" >&2; exit 2; }
out=$1
# Absolute: the sessions run in folders of their own.
build=$(cd "${2:-$here/build}" && pwd) || exit 1
mkdir -p "$out" || exit 1
out=$(cd "$out" && pwd)
rm -f "$out"/*.wire.gz "$out"/*.out "$out"/*.code

brevik="$build/debugger/hcs08/app/BrevikHCS08"
ctolvan="$build/programmer/hcs08/app/CTolvanHCS08"
brevikcfw="$build/debugger/coldfire/app/BrevikCFW"
ctolvancfz="$build/programmer/coldfire/app/CTolvanCFZ"
hcs08_client="$build/libraries/hcs08/tests/tavrin_hcs08z_c_client"
cfz_client="$build/libraries/coldfire/tests/tavrin_cfz_c_client/tavrin_cfz_c_client"
hcs08_library="$build/lib/libtavrin_hcs08z.so"
cfz_library="$build/lib/libtavrin_cfz.so"
for p in "$brevik" "$ctolvan" "$brevikcfw" "$ctolvancfz" "$hcs08_client" "$cfz_client" "$hcs08_library" "$cfz_library"; do
    [ -e "$p" ] || { echo "record_wire_traffic.sh: $p is not built" >&2; exit 1; }
done

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# session NAME SIMULATOR DESKTOP-PORT PROGRAM ARGS...: one run in a fresh config folder. A
# DESKTOP-PORT other than "-" is the port the program's desktop names: the HCS08 debugger's
# default desktop in a copy of data/, the ColdFire debugger's cfzsetup.dsk (made by a first
# run that is not recorded).
session() {
    name=$1 simulator=$2 port=$3
    shift 3
    dir="$work/$name"
    mkdir -p "$dir/cfg" "$dir/run"
    chmod 700 "$dir/run"
    cp -R "$here/data" "$dir/data"
    if [ "$port" != "-" ]; then
        for dsk in "$dir"/data/BREVIK1024.DSK "$dir"/data/BREVIK1280.DSK; do
            sed "s/^PORT=21/PORT=$port/" "$dsk" > "$dsk.new" && mv "$dsk.new" "$dsk"
        done
        if [ "$1" = "$brevikcfw" ]; then
            echo QUIT > "$dir/quit.mac"
            if [ "$2" = "V234" ]; then
                run_in "$dir" "$simulator" "" "$1" V234 -scriptfile "$dir/quit.mac" > /dev/null 2>&1
            else
                run_in "$dir" "$simulator" "" "$1" -scriptfile "$dir/quit.mac" > /dev/null 2>&1
            fi
            sed "s/^PORT=.*/PORT=$port/" "$dir/cfg/cfzsetup.dsk" > "$dir/cfg/dsk.new" &&
                mv "$dir/cfg/dsk.new" "$dir/cfg/cfzsetup.dsk"
        fi
    fi
    run_in "$dir" "$simulator" "$out/$name.wire" "$@" > "$dir/out.txt" 2>&1
    echo $? > "$out/$name.code"
    sed "s#$dir#{dir}#g" "$dir/out.txt" > "$out/$name.out"
    touch "$out/$name.wire"
    printf '%-32s exit %s, %s lines\n' "$name" "$(cat "$out/$name.code")" "$(wc -l < "$out/$name.wire")"
    # Kept small: the parallel sessions record every register access.
    gzip -n -f "$out/$name.wire"
}

# run_in DIR SIMULATOR WIRE-LOG PROGRAM ARGS...: the program without a display, in DIR with its
# own folders; WIRE-LOG "" records nothing.
run_in() {
    run_dir=$1 run_simulator=$2 run_log=$3
    shift 3
    (cd "$run_dir" &&
        env -u DISPLAY -u WAYLAND_DISPLAY VARNOK_CONFIG_DIR="$run_dir/cfg" XDG_RUNTIME_DIR="$run_dir/run" \
            VARNOK_DATA_DIR="$run_dir/data" QT_QPA_PLATFORM=offscreen VARNOK_SIMULATOR="$run_simulator" \
            VARNOK_SIM_WIRE_LOG="$run_log" "$@" < /dev/null)
}

# ---- BrevikHCS08: one macro session over each cable of the simulated HCS08 board -------------
hcs08_demo="$here/examples/hcs08/demo.s19"
cat > "$work/hcs08.mac" <<EOF
RESET
LOADV $hcs08_demo
PC 100
REG
BR 011A
GO
REG
STEP
STEP
REG
A 55
HX 1234
SP 03F0
CCR 68
PC 100
REG
MM 200 12
MM.W 202 3456
BF 210 21F AA
BF.W 220 222 BEEF
DUMP 80 8F
DUMP 200 227
DUMP.W 220 223
NOBR
BR 0109
GO
REG
NOBR
PC 100
BR 0109
TRACE
REG
NOBR
VERIFY $hcs08_demo
BF 110 110 00
VERIFY $hcs08_demo
LOADV $hcs08_demo
VER
QUIT
EOF
# Desktop ports: 21 the USB cable, 22 the high-speed USB cable, 41 the programmer on COM1, 61
# on Ethernet, 101 on USB; LPT1 the parallel cable.
session brevik_hcs08_usb hcs08 21 "$brevik" -scriptfile "$work/hcs08.mac"
session brevik_hcs08_usb_hs hcs08 22 "$brevik" -scriptfile "$work/hcs08.mac"
session brevik_hcs08_parallel hcs08 21 "$brevik" LPT1 -scriptfile "$work/hcs08.mac"
session brevik_hcs08_serial_programmer hcs08 41 "$brevik" -scriptfile "$work/hcs08.mac"
session brevik_hcs08_udp_programmer hcs08 61 "$brevik" -scriptfile "$work/hcs08.mac"
session brevik_hcs08_usb_programmer hcs08 101 "$brevik" -scriptfile "$work/hcs08.mac"

# ---- CTolvanHCS08: erase, blank check, program, verify, upload --------------------------------
hcs08_flash="$here/programmer/hcs08/tests/fixtures/flash_demo.s19"
printf 'CM FLAT60K.S8P 1080\nEM\nBM\nSS %s\nPM\nVM\nUM {dir}/upload.s19\n' "$hcs08_flash" |
    sed "s#{dir}#$work#" > "$work/ctolvan.cfg"
session ctolvan_hcs08_usb hcs08 - "$ctolvan" HIDEAPP USB1 "$work/ctolvan.cfg"
session ctolvan_hcs08_parallel hcs08 - "$ctolvan" HIDEAPP LPT1 "$work/ctolvan.cfg"
session ctolvan_hcs08_usb_hs hcs08 - "$ctolvan" HIDEAPP USB2 "$work/ctolvan.cfg"

# ---- BrevikCFW V1: the gcc example on the simulated V1 part, every interface there ---------------
printf '[simulator]\nfamily=cfv1\n[target]\nprofile=cfv1\nimage=%s\n' "$here/examples/coldfire/demo_flash.bin" > "$work/cfv1_demo.ini"
cf_elf="$here/examples/coldfire/demo.elf"
cat > "$work/cfv1.mac" <<EOF
REG
RESET
REG
LOAD $cf_elf
BR main
GO
REG
STEP
STEP
REG
BR ram_accumulate
GO
REG
NOBR
D0 12345678
A1 00801000
REG
MM 800200 12
MM.W 800202 3456
MM.L 800204 89ABCDEF
BF 800210 80021F AA
DUMP 800200 80021F
DUMP.L 0 1F
QUIT
EOF
session brevikcfw_v1_usb "$work/cfv1_demo.ini" 21 "$brevikcfw" -scriptfile "$work/cfv1.mac"
session brevikcfw_v1_usb_hs "$work/cfv1_demo.ini" 22 "$brevikcfw" -scriptfile "$work/cfv1.mac"
session brevikcfw_v1_serial_programmer "$work/cfv1_demo.ini" 41 "$brevikcfw" -scriptfile "$work/cfv1.mac"
session brevikcfw_v1_udp_programmer "$work/cfv1_demo.ini" 61 "$brevikcfw" -scriptfile "$work/cfv1.mac"
session brevikcfw_v1_usb_programmer "$work/cfv1_demo.ini" 101 "$brevikcfw" -scriptfile "$work/cfv1.mac"

# ---- BrevikCFW V234: the V2 and V4 boards ------------------------------------------------------
for profile in cfv2:5208:40100000 cfv4:5407:00100000; do
    board=${profile%%:*}
    rest=${profile#*:}
    cpu=${rest%%:*}
    base=${rest#*:}
    printf '[simulator]\nfamily=cfv234\n[target]\nprofile=%s\n' "$board" > "$work/$board.ini"
    cat > "$work/$board.mac" <<EOF
RESET
REG
HLOAD $here/examples/coldfire_v234/demo_$cpu.elf
BR $(printf '%08X' $((0x$base + 0x6E)))
G
STATUS
G
STATUS
STEP
REG
NOBR
D0 12345678
A1 00001000
REG
MM $(printf '%08X' $((0x$base + 0x200))) 12
MM.W $(printf '%08X' $((0x$base + 0x202))) 3456
MM.L $(printf '%08X' $((0x$base + 0x204))) 89ABCDEF
BF $(printf '%08X' $((0x$base + 0x210))) $(printf '%08X' $((0x$base + 0x21F))) AA
DUMP $(printf '%08X' $((0x$base + 0x200))) $(printf '%08X' $((0x$base + 0x21F)))
G
STATUS
QUIT
EOF
    session "brevikcfw_${board}_parallel" "$work/$board.ini" - "$brevikcfw" V234 LPT1 -scriptfile "$work/$board.mac"
    session "brevikcfw_${board}_usb" "$work/$board.ini" 21 "$brevikcfw" V234 -scriptfile "$work/$board.mac"
    session "brevikcfw_${board}_usb_programmer" "$work/$board.ini" 101 "$brevikcfw" V234 -scriptfile "$work/$board.mac"
done

# ---- CTolvanCFZ: V1 and V2/V3/V4 ---------------------------------------------------------------
cf_fixtures="$here/programmer/coldfire/tests/fixtures"
printf 'CM CFV1.CFP\nEM\nBM\nSS %s/cfv1_demo.s19\nPM\nVM\nVC\nUM %s/upload_v1.s19\n' "$cf_fixtures" "$work" > "$work/cfz_v1.txt"
printf 'CM CFV2.CFP 0\nEM\nSS %s/cfv2_demo.s19\nPM\nVM\nUM %s/upload_v2.s19\n' "$cf_fixtures" "$work" > "$work/cfz_v2.txt"
printf 'CM CFV4.CFP 0\nEM\nSS %s/cfv4_demo.s19\nPM\nVM\n' "$cf_fixtures" > "$work/cfz_v4.txt"
session ctolvancfz_v1_usb cfv1 - "$ctolvancfz" USB1 "$work/cfz_v1.txt"
session ctolvancfz_v1_usb_hs cfv1 - "$ctolvancfz" USB2 "$work/cfz_v1.txt"
session ctolvancfz_v2_usb cfv234 - "$ctolvancfz" V234 USB1 "$work/cfz_v2.txt"
session ctolvancfz_v2_parallel cfv234 - "$ctolvancfz" V234 LPT1 "$work/cfz_v2.txt"
session ctolvancfz_v4_usb "$work/cfv4.ini" - "$ctolvancfz" V234 USB1 "$work/cfz_v4.txt"

# ---- the libraries, through their C clients ---------------------------------------------------
session library_hcs08_client hcs08 - "$hcs08_client" "$hcs08_library" "$here/libraries/hcs08/tests/fixtures"
session library_cfz_client cfv1 - "$cfz_client" "$cfz_library" "$here/libraries/coldfire/tests/fixtures" main
session library_cfz_client_secured "$here/libraries/coldfire/tests/fixtures/secured.ini" - \
    "$cfz_client" "$cfz_library" "$here/libraries/coldfire/tests/fixtures" secured
