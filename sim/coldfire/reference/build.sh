#!/bin/sh
# Builds the reference programs the ColdFire simulator tests and benchmarks run. The built
# images are committed, so the tests need no cross compiler; run this after changing a source.
#   <name>.bin   raw image from its load address
#   <name>.txt   load=, entry=, stack= and each variable of the results area (hexadecimal)
set -eu
cd "$(dirname "$0")"
CC=${CC:-m68k-linux-gnu-gcc}
OBJCOPY=${OBJCOPY:-m68k-linux-gnu-objcopy}
NM=${NM:-m68k-linux-gnu-nm}
FLAGS="-O2 -nostdlib -ffreestanding -Wall -Wextra -Wl,--build-id=none -Wl,--no-warn-rwx-segments"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

build() { # name cpu ldscript sources...
    name=$1 cpu=$2 script=$3
    shift 3
    "$CC" -mcpu="$cpu" $FLAGS -T "$script" -o "$tmp/$name.elf" crt0.S "$@"
    "$OBJCOPY" -O binary --gap-fill 0xFF -R .results -R .bss "$tmp/$name.elf" "$name.bin"
    sym() { "$NM" "$tmp/$name.elf" | awk -v s="$1" '$3 == s { print $1 }'; }
    # The image starts at the lowest section that carries bytes.
    load=$(m68k-linux-gnu-objdump -h "$tmp/$name.elf" | awk '/^ *[0-9]+ / { name = $2; vma = $4; getline; if ($0 ~ /LOAD/ && (min == "" || vma < min)) min = vma } END { print min }')
    printf 'load=%s\nentry=%s\nstack=%s\n' "$load" "$(sym _start)" "$(sym __stack_top)" > "$name.txt"
    for v in results loop_count loop_result; do
        a=$(sym "$v")
        [ -z "$a" ] || printf '%s=%s\n' "$v" "$a" >> "$name.txt"
    done
}

ram_script() { # base
    sed "s/@RAM_BASE@/$1/" ram.ld.in > "$tmp/ram_$1.ld"
    echo "$tmp/ram_$1.ld"
}

build cfv1_workload 51qe cfv1.ld main.c
build cfv1_loop 51qe cfv1.ld loop.c
build cfv2_workload 5208 "$(ram_script 0x40000000)" main.c
build cfv4_workload 5407 "$(ram_script 0x00010000)" main.c
