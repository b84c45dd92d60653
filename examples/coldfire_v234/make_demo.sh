#!/bin/sh
# Builds the V2/V3/V4 example with the ColdFire cross compiler (gcc-m68k-linux-gnu), once for
# a V2 core (-mcpu=5208, SDRAM at 0x40100000 on the simulated V2 board) and once for a V4 core
# (-mcpu=5407, SDRAM at 0x00100000 on the simulated V4 board):
#   demo_5208.elf / demo_5407.elf   with DWARF debug information (LOAD, HLOAD)
#   demo_5208.s19 / demo_5407.s19   their S-records (LOADV, VERIFY)
# The outputs are committed, so nothing here is needed to run the debugger or its tests.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
CC=${CC:-m68k-linux-gnu-gcc}
OBJCOPY=${OBJCOPY:-m68k-linux-gnu-objcopy}
cd "$here"
for pair in 5208:0x40100000 5407:0x00100000; do
    cpu=${pair%%:*}
    ram=${pair#*:}
    sed "s/@RAM@/$ram/" demo.ld.in > "demo_$cpu.ld"
    # The source folder is named "." in the debug information: SOURCEPATH (or the working
    # folder) says where the sources are, wherever the tree was built.
    "$CC" -mcpu=$cpu -O1 -gdwarf-2 -gstrict-dwarf -fdebug-prefix-map="$here"=. -ffreestanding -nostdlib -static -Wall -Wextra \
        -Wl,--build-id=none -Wl,--no-warn-rwx-segments -T "demo_$cpu.ld" -o "demo_$cpu.elf" crt0.S demo.c
    "$OBJCOPY" -O srec --srec-forceS3 "demo_$cpu.elf" "demo_$cpu.s19"
    rm -f "demo_$cpu.ld"
done
echo "wrote $here/demo_5208.elf, demo_5407.elf and their .s19"
