#!/bin/sh
# Builds the ELF files the load benchmarks read, into the folder given (default: the
# system's temporary folder), unless they are there already:
#   coldfire_16mb.elf  about 15.7 MB, 40 ColdFire units of generated C with DWARF 2 (gcc -g)
#   sdcc_1mb.elf       about 1 MB, one HCS08 unit (sdcc --debug), mostly its symbol table
# Needs gcc-m68k-linux-gnu for the first and sdcc for the second; a file whose compiler is
# missing is not made (its benchmark says so).
set -eu
out=${1:-${TMPDIR:-/tmp}/varnok_bench_elfs}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Structures, unions, enumerations, functions with locals and nested scopes: what a
# debugger's reader spends its time on.
coldfire_unit() {
    awk -v u="$1" -v n="$2" 'BEGIN {
        print "typedef unsigned char byte;"
        for (i = 0; i < n; i++) {
            s = "u" u "_" i
            printf "struct s%s { int a; short b[%d]; byte c; struct s%s *next; };\n", s, i % 7 + 1, s
            printf "union v%s { long l; byte b[4]; };\n", s
            printf "enum e%s { e%s_a, e%s_b = %d, e%s_c };\n", s, s, s, i, s
            printf "struct s%s g%s[3]; union v%s h%s; enum e%s k%s;\n", s, s, s, s, s, s
            printf "int f%s(struct s%s *p, int x) { int t = x; { short q = (short)(t * 3); p->a += q; }", s, s
            printf " for (int j = 0; j < 3; j++) g%s[j].c = (byte)(j + x); h%s.l = t; k%s = e%s_c; return p->a + t; }\n", s, s, s, s
        }
    }'
}

if [ ! -f "$out/coldfire_16mb.elf" ] && command -v m68k-linux-gnu-gcc >/dev/null 2>&1; then
    u=0
    while [ $u -lt 40 ]; do
        coldfire_unit $u 490 > "$work/unit$u.c"
        u=$((u + 1))
    done
    echo 'int main(void) { return 0; }' > "$work/main.c"
    ls "$work"/*.c | xargs -P "$(nproc)" -I{} sh -c \
        'm68k-linux-gnu-gcc -mcpu=5208 -O0 -gdwarf-2 -gstrict-dwarf -ffreestanding -nostdlib -c -o "${1%.c}.o" "$1"' sh {}
    m68k-linux-gnu-gcc -mcpu=5208 -nostdlib -static -Wl,-e,main -o "$work/coldfire.elf" "$work"/*.o
    mv "$work/coldfire.elf" "$out/coldfire_16mb.elf"
fi

# sdcc keeps a symbol for every source and assembler line: many short functions of many
# lines give a file of 1 MB whose DWARF stays within what its linker writes correctly.
if [ ! -f "$out/sdcc_1mb.elf" ] && command -v sdcc >/dev/null 2>&1; then
    awk -v n=160 -v m=32 'BEGIN {
        print "typedef unsigned char byte;"
        for (i = 0; i < n; i++) {
            printf "struct record_%d { int count; byte flags; struct record_%d *next; };\n", i, i
            printf "int step_%d(struct record_%d *r, byte *p) {\n  int total = 0;\n", i, i
            for (k = 0; k < m; k++) printf "  p[%d] ^= %d;\n", k % 64, (k * 7 + i) % 251
            printf "  total += r->count;\n  return total;\n}\n"
        }
        print "void main(void) { }"
    }' > "$work/sdcc_1mb.c"
    (cd "$work" && sdcc -ms08 --debug --code-loc 0x2000 --out-fmt-elf -o sdcc_1mb.elf sdcc_1mb.c >/dev/null)
    mv "$work/sdcc_1mb.elf" "$out/sdcc_1mb.elf"
fi
echo "$out"
