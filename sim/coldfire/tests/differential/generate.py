#!/usr/bin/env python3
"""Generates the programs of the simulated cores' differential test: random straight-line and
looping code over the integer, shift, compare, Scc, branch, MAC and divide forms each core has,
assembled with m68k-linux-gnu-as. For each core and seed it writes into the output folder
  <core>_<seed>.bin   the image, loaded at 0x10000 (data at 0x18000, stack top 0x1F000)
  <core>_<seed>.txt   branches=<hex address of every branch, comma-separated>
The test runs each program freely to its HALT, by single steps and with a breakpoint on every
branch; all three must end in the same registers and memory.

  generate.py OUT_DIR SEED [COUNT]   programs for seeds SEED .. SEED+COUNT-1, every core
"""
import os
import random
import subprocess
import sys
import tempfile

CORES = {
    # name: (assembler cpu, has the MAC unit and the divide unit, has the ISA_B/C extras)
    "v1": ("51qe", False, True),
    "v2": ("5208", True, False),
    "v4": ("5475", True, True),
}
DATA = 0x18000
DREGS = ["%d0", "%d1", "%d2", "%d3", "%d4", "%d5"]  # d6: divisor scratch, d7: loop counter
CONDS = ["eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc", "hi", "ls", "ge", "lt", "gt", "le"]


def imm(r):
    return r.choice([0, 1, -1, 0x7FFFFFFF, -0x80000000, 0x80, 0xFF, 0xFFFF, r.randint(-2**31, 2**31 - 1)])


def operation(r, mac, extras):
    d, s = r.choice(DREGS), r.choice(DREGS)
    off = 4 * r.randint(0, 15)
    forms = [
        lambda: f"add.l {s},{d}", lambda: f"sub.l {s},{d}", lambda: f"addx.l {s},{d}",
        lambda: f"subx.l {s},{d}", lambda: f"addq.l #{r.randint(1, 8)},{d}", lambda: f"subq.l #{r.randint(1, 8)},{d}",
        lambda: f"addi.l #{imm(r)},{d}", lambda: f"subi.l #{imm(r)},{d}", lambda: f"neg.l {d}",
        lambda: f"negx.l {d}", lambda: f"not.l {d}", lambda: f"and.l {s},{d}", lambda: f"or.l {s},{d}",
        lambda: f"eor.l {s},{d}", lambda: f"andi.l #{imm(r)},{d}", lambda: f"ori.l #{imm(r)},{d}",
        lambda: f"eori.l #{imm(r)},{d}", lambda: f"moveq #{r.randint(-128, 127)},{d}",
        lambda: f"move.l #{imm(r)},{d}", lambda: f"move.l {s},{d}", lambda: f"move.w {s},{d}",
        lambda: f"move.b {s},{d}", lambda: f"clr.l {d}", lambda: f"ext.w {d}", lambda: f"ext.l {d}",
        lambda: f"extb.l {d}", lambda: f"swap {d}", lambda: f"mulu.w {s},{d}", lambda: f"muls.w {s},{d}",
        lambda: f"mulu.l {s},{d}", lambda: f"muls.l {s},{d}",
        lambda: f"{r.choice(['asl', 'asr', 'lsl', 'lsr'])}.l #{r.randint(1, 8)},{d}",
        lambda: f"{r.choice(['asl', 'asr', 'lsl', 'lsr'])}.l {s},{d}",
        lambda: f"cmp.l {s},{d}", lambda: f"cmpi.l #{imm(r)},{d}", lambda: f"tst.l {d}",
        lambda: f"tst.w {d}", lambda: f"tst.b {d}", lambda: f"s{r.choice(CONDS + ['t', 'f'])} {d}",
        lambda: f"btst #{r.randint(0, 31)},{d}", lambda: f"bset #{r.randint(0, 31)},{d}",
        lambda: f"bclr {s},{d}", lambda: f"bchg #{r.randint(0, 31)},{d}",
        lambda: f"move.l {s},{off}(%a0)", lambda: f"add.l {off}(%a0),{d}", lambda: f"addq.l #3,{off}(%a0)",
        lambda: f"cmp.l {off}(%a0),{d}", lambda: f"tst.l {off}(%a0)", lambda: f"move.w {d},%ccr",
        lambda: f"move.w %ccr,{d}",
    ]
    if extras:
        forms += [lambda: f"mov3q #{r.choice([-1, 1, 2, 3, 4, 5, 6, 7])},{d}", lambda: f"mvs.w {s},{d}",
                  lambda: f"mvz.b {s},{d}", lambda: f"sats.l {d}", lambda: f"cmp.w {s},{d}",
                  lambda: f"cmp.b {s},{d}", lambda: f"cmpi.w #{r.randint(-32768, 32767)},{d}"]
    if mac:
        # Divisors made odd, so never zero.
        divisor = f"move.l {s},%d6\n  ori.l #1,%d6\n  "
        forms += [lambda: divisor + f"{r.choice(['divu.l', 'divs.l'])} %d6,{d}",
                  lambda: divisor + f"{r.choice(['divu.w', 'divs.w'])} %d6,{d}",
                  lambda: divisor + f"{r.choice(['remu.l', 'rems.l'])} %d6,{d}:{r.choice(DREGS)}"]
        forms += [lambda: f"mac.w {s}u,{d}l,%acc0", lambda: f"msac.w {s}l,{d}u,%acc0", lambda: f"mac.l {s},{d},%acc0",
                  lambda: f"move.l %acc0,{d}", lambda: f"move.l {s},%acc0", lambda: f"move.l %macsr,{d}"]
    return r.choice(forms)()


def program(r, mac, extras):
    lines = ["  .text", "  .globl _start", "_start:", f"  lea {DATA},%a0"]
    for reg in DREGS:
        lines.append(f"  move.l #{imm(r)},{reg}")
    if mac:
        lines += ["  move.l #0,%macsr", "  move.l #0,%acc0"]
    labels = 0
    branches = 0

    def branch(text):
        nonlocal branches
        lines.append(f"br_{branches}:")
        lines.append(f"  {text}")
        branches += 1

    def straight(n):
        nonlocal labels
        for _ in range(n):
            kind = r.random()
            if kind < 0.12:
                skip = f".Lskip{labels}"
                labels += 1
                branch(f"b{r.choice(CONDS)}.{r.choice(['b', 'w'])} {skip}")
                for _ in range(r.randint(1, 3)):
                    lines.append("  " + operation(r, mac, extras))
                lines.append(f"{skip}:")
            else:
                lines.append("  " + operation(r, mac, extras))

    for section in range(r.randint(3, 6)):
        if section > 0 and r.random() < 0.5:  # the first is a loop: every program branches
            straight(r.randint(4, 12))
        else:
            top = f".Lloop{labels}"
            labels += 1
            lines.append(f"  moveq #{r.randint(1, 9)},%d7")
            lines.append(f"{top}:")
            straight(r.randint(3, 10))
            lines.append("  subq.l #1,%d7")
            branch(f"bne.w {top}")
    lines.append("  halt")
    return "\n".join(lines) + "\n"


def build(out_dir, core, seed):
    cpu, mac, extras = CORES[core]
    r = random.Random(f"{core}-{seed}")
    source = program(r, mac, extras)
    with tempfile.TemporaryDirectory() as tmp:
        s, o, elf = (os.path.join(tmp, n) for n in ("p.s", "p.o", "p.elf"))
        with open(s, "w") as f:
            f.write(source)
        subprocess.run(["m68k-linux-gnu-as", f"-mcpu={cpu}", "-o", o, s], check=True)
        subprocess.run(["m68k-linux-gnu-ld", "-Ttext=0x10000", "-e", "_start", "-o", elf, o], check=True)
        name = os.path.join(out_dir, f"{core}_{seed}")
        subprocess.run(["m68k-linux-gnu-objcopy", "-O", "binary", "-j", ".text", elf, name + ".bin"], check=True)
        symbols = subprocess.run(["m68k-linux-gnu-nm", elf], check=True, capture_output=True, text=True).stdout
    branches = sorted(int(a, 16) for a, _, n in (l.split() for l in symbols.splitlines() if l.strip())
                      if n.startswith("br_"))
    with open(name + ".txt", "w") as f:
        f.write("branches=" + ",".join(f"{a:X}" for a in branches) + "\n")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    out_dir, seed = sys.argv[1], int(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) == 4 else 1
    os.makedirs(out_dir, exist_ok=True)
    for s in range(seed, seed + count):
        for core in CORES:
            build(out_dir, core, s)


if __name__ == "__main__":
    main()
