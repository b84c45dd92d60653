#!/usr/bin/env bash
# Rebuilds the committed seed corpora from real files: our assembler's output for the
# examples, the sdcc and gcc fixtures of the reader tests, the shipped settings files, the
# texts the unit tests use, and damaged copies of them (cut short, a byte changed). Seeds
# stay small: libFuzzer finds the rest from these.
#   fuzz/make_corpora.sh [build folder with Quorvelw and make_ieee695_seeds; default build]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
quorvelw="$build/assembler/hcs08/Quorvelw"
cmake --build "$build" --target Quorvelw make_ieee695_seeds >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# corpus <folder/target>: empties and returns the corpus folder. Inputs the fuzzers found
# faults with are committed as found-<what> and stay.
corpus() {
    local d="$here/$1"
    mkdir -p "$d"
    find "$d" -maxdepth 1 -type f ! -name 'found-*' -delete
    echo "$d"
}
# seed <folder> <name> <text>: a seed from printf-style text (\n, \r, \x1a, \0 work).
seed() { printf -- "$3" >"$1/$2"; }
# damaged <folder> <file>: cut-short and byte-changed copies beside the file.
damaged() {
    python3 - "$1" "$2" <<'PY'
import sys, os
folder, name = sys.argv[1], sys.argv[2]
data = open(os.path.join(folder, name), 'rb').read()
base, _ = os.path.splitext(name)
if len(data) > 1:
    open(os.path.join(folder, base + '.cut'), 'wb').write(data[:len(data) // 2])
    b = bytearray(data)
    b[len(b) // 3] ^= 0x5A
    open(os.path.join(folder, base + '.flip'), 'wb').write(bytes(b))
PY
}

# ---- our assembler's output for the examples -------------------------------------------
cp "$root/examples/hcs08/demo.asm" "$work/"
cp -r "$root/examples/hcs08/checksum/." "$work/"
(cd "$work" && VARNOK_HEADLESS=1 "$quorvelw" demo.asm S D L ^ >/dev/null)
(cd "$work" && VARNOK_HEADLESS=1 "$quorvelw" checksum.asm S D ^ >/dev/null)
mkdir -p "$work/old" && cp "$root/examples/hcs08/demo.asm" "$work/old/"
(cd "$work/old" && VARNOK_HEADLESS=1 "$quorvelw" demo.asm S O ^ >/dev/null)

# ---- S-records -------------------------------------------------------------------------
srec_seeds() {
    local d=$1
    cp "$work/demo.s19" "$d/demo.s19"
    cp "$work/checksum.s19" "$d/checksum.s19"
    for f in blink s1_header s3_split; do cp "$root/debuginfo/tests/fixtures/srec/$f.s19" "$d/$f.s19"; done
    damaged "$d" checksum.s19
    damaged "$d" s3_split.s19
    seed "$d" crlf_lower.s19 'S0030000FC\r\ns1058000aabbcd\r\nS9030000FC\r\n'
    seed "$d" bad_count.s19 'S1FF8000AA\nS107\n'
}
srec_seeds "$(corpus debuginfo/corpus/debuginfo_srec_reader)"
srec_seeds "$(corpus session_target_commands/corpus/session_target_commands_srecord)"

# ---- MAP files (the reader takes S-records and MAP files by content) -------------------
d=$(corpus debuginfo/corpus/debuginfo_map_reader)
cp "$work/demo.map" "$d/demo.map"
cp "$work/checksum.map" "$d/checksum.map"
cp "$work/old/demo.map" "$d/older_variant.map"
damaged "$d" checksum.map
damaged "$d" older_variant.map
# Magic text, end-of-text mark and half the entry count: once read past its end.
head -c 28 "$work/demo.map" >"$d/cut_in_entry_count.map"
head -c 30 "$work/demo.map" >"$d/header_only.map"

# ---- debug-information readers ---------------------------------------------------------
fx="$root/debuginfo/readers/tests/fixtures"
d=$(corpus debuginfo_readers/corpus/debuginfo_readers_elf)
for f in s08_static s08_stack cf_o0 cf_o2; do cp "$fx/$f.elf" "$d/$f.elf"; done
damaged "$d" s08_static.elf
damaged "$d" cf_o2.elf
d=$(corpus debuginfo_readers/corpus/debuginfo_readers_imagecraft)
cp "$fx/blink.dbg" "$d/blink.dbg"
damaged "$d" blink.dbg
d=$(corpus debuginfo_readers/corpus/debuginfo_readers_ieee695)
"$build/fuzz/debuginfo_readers/make_ieee695_seeds" "$d"
damaged "$d" debug_module.695

# ---- register-block files --------------------------------------------------------------
d=$(corpus cpu_hcs08/corpus/cpu_hcs08_register_block)
seed "$d" porta.reg 'Port A registers\r\nB 00000000 PTAD - Port A Data Register\r\n  0000 ignored value line before any field\r\n B70 PTAD - port data\r\n  0000 All low\r\n  00FF All high\r\nB*00000001 PTADD - Port A Data Direction\r\n B74 HIGH - upper nibble\r\n  000A Ten\r\n  N023 Scaled value\r\n R30 LOW - lower nibble\r\nW 00000040 TPMCNT - Timer counter\n WF- TOP - single bit\n RB0 COUNT - 12 bits\nL 00000044 BIG - 32-bit register\r BV0 ALL - all bits\r  12345678 Magic\r BF0 LOW16 - low half\rX 00001000 NOTREAD - shown only\n'
seed "$d" title_only.reg 'Block A\n'
seed "$d" one_register.reg 'Block B\r\nB 00000000 R - r\r\n'
damaged "$d" porta.reg

# ---- settings files --------------------------------------------------------------------
d=$(corpus platform/corpus/platform_ini_file)
cp "$root/data/BREVIKHCS08.DEF" "$d/brevikhcs08.def"
cp "$root/data/BREVIK1024.DSK" "$d/brevik1024.dsk"
cp "$root/data/IEEE695.INI" "$d/ieee695.ini"
damaged "$d" brevik1024.dsk
seed "$d" comment_before_broken_section.dsk '[4\n;\nZ='
seed "$d" section_without_bracket.dsk '[MAINWIN]\nMAINWIN_LEFT=1\n[CPU\nCPU_LEFT=4\n'
seed "$d" repeated_keys.ini '[A]\r\nk=first\r\nK = second\r\n[other]\r\nk=o\r\n[a]\r\nk=third\r\nj=x\r\n'
seed "$d" quotes_and_blanks.ini '[S]\nPadded="  spaced  "\nQuoted=""x""\nEmpty=\n=novalue\njunk\n\x1a'
seed "$d" binary.ini '[A]\nx=\001\002\n'
d=$(corpus platform/corpus/platform_shared_settings)
seed "$d" registry.ini '[Software\\Varnok\\Parallel Port]\nLPT1=0x378\nLPT2=0x278\n\n[Software\\Varnok\\USB]\nSerial=VN0001\n'
seed "$d" broken.ini '[Software\\Varnok\\Parallel Port\n;c\nLPT1=1\n'
seed "$d" empty.ini ''
d=$(corpus shell/corpus/shell_desktop)
cp "$root/data/BREVIK1024.DSK" "$d/brevik1024.dsk"
damaged "$d" brevik1024.dsk
seed "$d" other_screen.dsk '[SCREENTYPE]\nFILENAME=BREVIK1280.DSK\n[CPU\nCPU_LEFT=3\n'
seed "$d" with_own_settings.dsk '[4\n;\nZ=\0[1024]\nDEFAULT=BREVIK1280.DSK\n'
seed "$d" empty.dsk ''

# ---- messages between program instances: two length bytes, then the message -----------
d=$(corpus platform/corpus/platform_app_messages)
python3 - "$d" <<'PY'
import sys, os
d = sys.argv[1]
def msgs(*m):
    return b''.join(len(x).to_bytes(2, 'little') + x for x in m)
open(os.path.join(d, 'maximize'), 'wb').write(msgs(b'VARNOK - MAXIMIZE IDE!'))
open(os.path.join(d, 'mixed'), 'wb').write(msgs(b'varnok - maximize ide!', b'', b'x', b'unknown', b'X' * 300))
PY

# ---- macro files, command lines --------------------------------------------------------
d=$(corpus session_command/corpus/session_macro_file)
cp "$root/examples/hcs08/demo.brevik" "$d/demo.brevik"
seed "$d" nested.mac 'macro b\nstep\n\0go 100 ; comment\nmacro c\n\0rem done\r\nmacrostart rec\nstep\nmacroend\n'
seed "$d" self.mac 'macro a\nmacro a\nstep\n'
seed "$d" long_line.mac 'go 11111111111111111111111111111111111111111111111111111111111111111111111111111111111199999\n'
d=$(corpus session_command/corpus/session_command_line)
for l in 'BR 011A' 'DUMP 80 82' 'PC 0100' 'go $8000+%%1010' 'MM 80 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16' 'REM ; comment'; do
    seed "$d" "$(echo "$l" | tr -c 'A-Za-z0-9' '_')" "$l"
done
d=$(corpus session_command/corpus/session_command_loop)
cp "$root/examples/hcs08/demo.brevik" "$d/demo.brevik"
seed "$d" macro_lines 'macrostart x\nstep\nmacroend\nmacro x\nlogfile l.txt\nlog\nnolog\n'
d=$(corpus base/corpus/base_text)
for t in '$1F' '-2147483648' '%%1010' 'C:\\tools\\file.s19' 'name.' '\tTabbed\ttext'; do
    seed "$d" "$(echo "$t" | md5sum | head -c 8)" "$t"
done

# ---- assembler sources (main file, then include files after 0 bytes) ------------------
d=$(corpus assembler_hcs08/corpus/assembler_hcs08_source)
cp "$root/examples/hcs08/demo.asm" "$d/demo.asm"
python3 - "$d" "$root/examples/hcs08/checksum" <<'PY'
import sys, os
d, src = sys.argv[1], sys.argv[2]
main = open(os.path.join(src, 'checksum.asm'), 'rb').read()
main = main.replace(b'inc/target.inc', b'b.inc').replace(b'inc/macros.inc', b'c.inc')
parts = [main, open(os.path.join(src, 'inc/target.inc'), 'rb').read(), open(os.path.join(src, 'inc/macros.inc'), 'rb').read()]
open(os.path.join(d, 'checksum_with_includes'), 'wb').write(b'\0'.join(parts))
PY
seed "$d" minimal.asm ' ORG $8000\nSTART LDA #1\n BRA START\n'
damaged "$d" demo.asm

# ---- ColdFire assembler sources (written here: the examples are gcc sources) ---------------
d=$(corpus assembler_coldfire/corpus/assembler_coldfire_source)
cat >"$d/demo.asm" <<'ASM'
; A small ColdFire program: a counter loop, a table, a macro and conditional parts.
RAM     EQU     $20000000
COUNT   EQU     10
DEBUG   SET     1
        ORG     $400
        MACRO   DELAY
LOOP    SUBQ.L  #1,%1
        BNE.B   LOOP
        MACROEND
START:  LEA     RAM,A0
        MOVE.L  #COUNT,D1
        MOVEQ   #0,D0
NEXT    ADDQ.L  #1,D0
        MOVE.L  D0,(A0)+
        MOVE.L  (8,A0),(16,A1)
        DELAY   D1
        CMPI.L  #COUNT,D0
        BNE.B   NEXT
        IF      DEBUG
        NOP
        ELSEIF
        RTS
        ENDIF
        JSR     $20000.L
        BRA     START
TABLE   DL      START,NEXT,$12345678
        DW      'AB',COUNT*2
        DB      "text",0
        BASE    !10
        DB      255
        END
ASM
seed "$d" with_includes ' ORG $400\nSTART NOP\nVALUE EQU $1234\n DL 0\n INCLUDE B.INC\n M\nAGAIN: BRA.B START\n INCLUDE C.INC\nALONE\n\0SUB RTS\n MACRO M\nLOOP NOP\n MACROEND\n\0 IFNOT VALUE\n DB 1\n ENDIF\n DW VALUE\n'
seed "$d" minimal.asm ' ORG $400\nSTART MOVEQ #1,D0\n BRA.B START\n'
damaged "$d" demo.asm

# ---- Strelka parameter files -----------------------------------------------------------
d=$(corpus tools/corpus/tools_strelka_parameters)
seed "$d" win98.par 'm68k-elf-gcc\n-DBOARD$$EQ$$2 -c x.c\nNUL\nNUL\nerr.txt\nAPPEND\nWIN98CHAR\n'
seed "$d" crlf.par '  gcc \r\n -v\r\n NUL \r\nout.txt\r\nerr.txt \r\n overwrite\r\n normalchar \r\n'
seed "$d" quotes.par 'gcc "my file.c" -o x a\\ b c\\\\d\nNUL\no\ne\n'
seed "$d" unbalanced.par 'gcc "unclosed\nNUL\nNUL\nNUL\n'

# ---- cable and programmer replies: one damage instruction per reply byte ---------------
# (below 0xC0 keep, below 0xE0 change to the next byte, below 0xF0 drop, else insert the
# next byte); the USB target takes the full-speed cable for even lengths, high-speed odd,
# the ColdFire V2/V3/V4 one the V2 board for even lengths, the V4 board odd.
for t in probe_hcs08/corpus/probe_hcs08_usb_replies probe_hcs08/corpus/probe_hcs08_programmer_replies \
         probe_coldfire/corpus/probe_coldfire_v234_replies; do
    d=$(corpus $t)
    python3 - "$d" <<'PY'
import sys, os
d = sys.argv[1]
seeds = {
    'clean_even': bytes(64),
    'clean_odd': bytes(65),
    'status_changed': bytes([0xC0, 0xED]) + bytes(62),
    'byte_dropped': bytes(20) + bytes([0xE0]) + bytes(43),
    'byte_added': bytes(8) + bytes([0xF0, 0x55]) + bytes(54),
    'late_damage': bytes(400) + bytes([0xC5, 0x00, 0xE1, 0xF2, 0xEE]) + bytes(40),
}
for name, data in seeds.items():
    open(os.path.join(d, name), 'wb').write(data)
PY
done

# ---- the editor: tool error files, settings and project files, source lines -----------
d=$(corpus editor/corpus/editor_files)
cp "$root/data/SCRIVEL.DEF" "$d/scrivel.def"
damaged "$d" scrivel.def
seed "$d" maker_errors.err 'Assembling main.asm\r\nError line = LDA #$123\r\nmain.asm(2): error  8 - Value out of range\r\nsub/b.asm(70000): error 1 - x\r\nAssembly ended\r\n'
seed "$d" gcc_errors.txt 'x.c: In function main:\nx.c:12:5: error: expected ; before return\n/p/it s "q"/y.c:3: warning: unused\nld: cannot find -lm\n'
seed "$d" project.ypf '[PROJECT]\nNAME=demo\nOPEN=1\nSOURCEPATH=/somewhere/else\n[PROJECTFILES]\nNUMFILES=3\nFILE0001=a.asm\nFILE0002=  \nFILE0003=sub/b.asm\n[FILEB]\nFILENAME=a.asm\n[FILEA]\nFILENAME=gone.asm\n[MAINWIN]\nLEFT=100\nTOP=90\nWIDTH=500\nHEIGHT=400\nSCREENWIDTH=1920\nSCREENHEIGHT=1080\n'
seed "$d" settings.ini '[COMPILER]\nTYPE=GNU m68k-elf\nM68KELFOPTIMIZE=junk\n[EDITOROPTIONS]\nFILEFILTER0=A|*.a\nFILEFILTER1=  \nFILEFILTER2=C|*.c\n[M68KELFBUILDFILES]\nM68KELFNUMBUILDFILES=5\nM68KELFBUILDFILE0=a.c\n[GENERALEXECUTABLE]\nUSEEDITFILE=1\n[EXECUTABLE1]\nWAIT=1\nPARAMS=-x %%FILE%% "%%PATH%%" %%NAME%%\n'
cp "$root/examples/hcs08/demo.asm" "$d/demo.asm"

# ---- the grapher: what a board sends -------------------------------------------------
d=$(corpus grapher/corpus/grapher_data_lines)
seed "$d" words.txt '0123,0456,0789,0ABC\r\n0123:0456:0789:0ABC\r\n0123=0456=0789=0ABC\r\n'
seed "$d" bytes.txt 'W10Z20Y30X40\nA10B20C30D40\nWa0Zb0Yc0Xd0\nW10Z20Y30X4\n'
seed "$d" terminal.txt 'Hello from the board\r\n\tTabbed\x08\x08\x1b[2J\x0cline\r\n'
python3 - "$d" <<'PY'
import sys, os
d = sys.argv[1]
open(os.path.join(d, 'long_line'), 'wb').write(b'#' * 300 + b'0123,0456,0789,0ABC\r\n' + b'W10Z20Y30X40\n' * 40)
PY

# ---- the programmers: serial-number files and object S-records -----------------------
d=$(corpus programmer_common/corpus/programmer_files)
seed "$d" two_digits.ser '0200001000000939000939'
seed "$d" last_number.ser '01FFFFFFC0304141'
seed "$d" not_hex.ser '02000010000009G9000939'
# The programmer's own fixtures, cut to their first records (the seeds stay small).
for f in mixed_records small8k_image; do head -n 40 "$root/programmer/hcs08/tests/fixtures/$f.s19" >"$d/$f.s19"; done
cp "$work/checksum.s19" "$d/checksum.s19"
damaged "$d" checksum.s19

# ---- programming-algorithm files (.S8P) ------------------------------------------------
d=$(corpus probe_hcs08/corpus/probe_hcs08_algorithm_file)
cp "$root/data/SMALL8K.S8P" "$d/small8k.s8p"
cp "$root/data/FLAT60K.S8P" "$d/flat60k.s8p"
cp "$root/programmer/hcs08/tests/fixtures/WORDS.S8P" "$d/words.s8p"
damaged "$d" small8k.s8p
damaged "$d" flat60k.s8p
seed "$d" keywords.s8p 'S00600004844521B\r\n\r\nCOMMENT1=First comment\r\nCOMMENT6=Last one\r\nNO_BASE_ADDRESS\r\nADDR_RANGE=0000E000/0000EFFF/\r\nPRESERVE_RANGE=0000FFAE/0000FFAF/\r\nBLOCKING_MASK=00000001/\r\nBOUNDARY_MASK=000001FF/\r\nSHORT_TABLE\r\nNOSORT\r\nADDRESS_PAGING=00003FFF/00008000/\r\nERASED_STATE=0\r\nERASE_REQUIRES_A_RESET=1800/40/40/\r\nDZ_EEPROM_PAGING=20/00000078/\r\nS08_FLASH_PAGING=55/0078/8000/BFFF/\r\nWRITE_BYTE=12/00000090/\r\nWRITE_WORD=3456/00000092/\r\nWRITE_LONG=789ABCDE/00000094/\r\nSET_SP=0000107F/\r\nDELAY=0250/\r\nREQUIRES_PROG_VERSION=1.52/\r\nSRECORD_SECTION_MASK=00FF0000/\r\nS10501230102D3\r\nS206010080010275\r\n'
seed "$d" newer_version.s8p 'REQUIRES_PROG_VERSION=9.99/\r\nS10501230102D3\r\n'

# ---- ColdFire programming-algorithm files (.CFP) -----------------------------------------
d=$(corpus probe_coldfire/corpus/probe_coldfire_cfp_file)
for f in CFV1 CFV2 CFV4; do cp "$root/data/$f.CFP" "$d/$(echo "$f" | tr A-Z a-z).cfp"; done
damaged "$d" cfv1.cfp
damaged "$d" cfv2.cfp
damaged "$d" cfv4.cfp
# The ColdFire keywords, each once, before a routine record in the V2 board's RAM.
seed "$d" keywords.cfp 'COMMENT1=First comment\r\nCOMMENT2=Second\r\nNO_INDIVIDUAL_WRITES\r\nNOSORT\r\nNO_BUFFERING\r\nNO_BASE_ADDRESS\r\nADDR_RANGE=00000000/0003FFFF/\r\nPRESERVE_RANGE=00000400/0000040F/\r\nBLOCKING_MASK=00000003/\r\nBOUNDARY_MASK=000001FF/\r\nSHORT_TABLE\r\nFORCE_TABLE_ADDR=00000001/80000040/\r\nBLANK_MODULE_ONLY\r\nSET_TIMING=01                              /\r\nSRECORD_SECTION_MASK=FFFF0000/\r\nSET_DFC=5/\r\nSET_SFC=5/\r\nWRITE_LONG=12345678/80001000/\r\nWRITE_WORD=3456/80001004/\r\nWRITE_BYTE=12/80001006/\r\nCONTROL=80000021/0C05/\r\nSHOWTIMEAFTERHRESET\r\nDELAY=0010/\r\nS309800000000000010075\r\n'
seed "$d" no_timing_test.cfp 'NO_TIMING_TEST\r\nNO_ON_CHIP_RAM\r\nS309800000000000010075\r\n'
seed "$d" newer_version.cfp 'REQUIRES_PROG_VERSION=9.99/\r\nS309800000000000010075\r\n'

echo "corpora written under $here/*/corpus"
