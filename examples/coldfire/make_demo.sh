#!/bin/sh
# Builds the example with the ColdFire cross compiler (gcc-m68k-linux-gnu):
#   demo.elf        the program with DWARF debug information (what LOAD / HLOAD read)
#   demo.s19        its S-records (LOADV, VERIFY)
#   demo_flash.s19  the flash part's S-records: what CTolvanCFZ programs (demo.s19 also
#                   holds the RAM function and data, which no flash programmer can keep)
#   demo_flash.bin  the flash part as the flash programmer leaves it in the part
#                   (the simulated part holds it from the start: demo_sim.ini)
# The outputs are committed, so nothing here is needed to run the debugger or its tests.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
CC=${CC:-m68k-linux-gnu-gcc}
OBJCOPY=${OBJCOPY:-m68k-linux-gnu-objcopy}
cd "$here"
"$CC" -mcpu=51qe -O1 -gdwarf-2 -gstrict-dwarf -ffreestanding -nostdlib -static -Wall -Wextra \
    -Wl,--build-id=none -Wl,--no-warn-rwx-segments -T demo.ld -o demo.elf crt0.S demo.c
"$OBJCOPY" -O srec --srec-forceS3 demo.elf demo.s19
"$OBJCOPY" -O srec --srec-forceS3 -j .vectors -j .flashconfig -j .text demo.elf demo_flash.s19
"$OBJCOPY" -O binary --gap-fill 0xFF -j .vectors -j .flashconfig -j .text demo.elf demo_flash.bin
echo "wrote $here/demo.elf, demo.s19, demo_flash.s19 and demo_flash.bin"
