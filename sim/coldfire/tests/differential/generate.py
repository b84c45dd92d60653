#!/usr/bin/env python3
"""Generates the programs of the simulated cores' differential test: random straight-line and
looping code over the integer, shift, compare, Scc, branch, MAC and divide forms each core has,
assembled with m68k-linux-gnu-as. For each core and seed it writes into the output folder
  <core>_<seed>.bin   the image, loaded at 0x10000 (data at 0x18000, stack top 0x1F000)
  <core>_<seed>.txt   branches=<hex address of every branch, comma-separated>
The test runs each program freely to its HALT, by single steps and with a breakpoint on every
branch; all three must end in the same registers and memory.

  generate.py OUT_DIR SEED [COUNT] [--qemu]   programs for seeds SEED .. SEED+COUNT-1, every core

Some seeds show a defect of the emulation engine itself (qemu-m68k ends the same code the
same way): inside one translated block, an instruction that reads the flags (MOVE from CCR)
followed by one that changes only some of them (BTST, ADDX, ...) leaves the block's flags
stored under the wrong kind, which the next block then reads. A step runs one instruction per
block and is not hit; a free run and a run stopped at other places are. The committed seed
shows none of it.

With --qemu each V4 program is also built as <core>_<seed>.qemu, a static user-mode program
for qemu-m68k -cpu cfv4e that ends by writing D0-D7, the CCR (a long each) and the 256 data
bytes to its standard output instead of halting.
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
    body = "\n".join(lines) + "\n"
    return body + "  halt\n", body + QEMU_END


# The user-mode ending: registers and data to standard output (write is 4, exit is 1).
QEMU_END = f"""  lea dump,%a0
  movem.l %d0-%d7,(%a0)
  move.w %ccr,%d0
  andi.l #0x1f,%d0
  move.l %d0,32(%a0)
  moveq #4,%d0
  moveq #1,%d1
  move.l %a0,%d2
  moveq #36,%d3
  trap #0
  moveq #4,%d0
  moveq #1,%d1
  move.l #{DATA},%d2
  move.l #256,%d3
  trap #0
  moveq #1,%d0
  moveq #0,%d1
  trap #0
  .section .dat,"aw"
  .space 256
dump:
  .space 64
"""


def assemble(tmp, cpu, source, extra_ld=()):
    s, o, elf = (os.path.join(tmp, n) for n in ("p.s", "p.o", "p.elf"))
    with open(s, "w") as f:
        f.write(source)
    subprocess.run(["m68k-linux-gnu-as", f"-mcpu={cpu}", "-o", o, s], check=True)
    subprocess.run(["m68k-linux-gnu-ld", "-Ttext=0x10000", "-e", "_start", *extra_ld, "-o", elf, o], check=True)
    return elf


def build(out_dir, core, seed, qemu):
    cpu, mac, extras = CORES[core]
    r = random.Random(f"{core}-{seed}")
    source, user_source = program(r, mac, extras)
    name = os.path.join(out_dir, f"{core}_{seed}")
    with tempfile.TemporaryDirectory() as tmp:
        if qemu and core == "v4":
            user = assemble(tmp, cpu, user_source, ["-static", f"--section-start=.dat={DATA:#x}"])
            os.replace(user, name + ".qemu")
        elf = assemble(tmp, cpu, source)
        subprocess.run(["m68k-linux-gnu-objcopy", "-O", "binary", "-j", ".text", elf, name + ".bin"], check=True)
        symbols = subprocess.run(["m68k-linux-gnu-nm", elf], check=True, capture_output=True, text=True).stdout
    branches = sorted(int(a, 16) for a, _, n in (l.split() for l in symbols.splitlines() if l.strip())
                      if n.startswith("br_"))
    with open(name + ".txt", "w") as f:
        f.write("branches=" + ",".join(f"{a:X}" for a in branches) + "\n")


def main():
    args = [a for a in sys.argv[1:] if a != "--qemu"]
    if len(args) not in (2, 3):
        sys.exit(__doc__)
    out_dir, seed = args[0], int(args[1])
    count = int(args[2]) if len(args) == 3 else 1
    os.makedirs(out_dir, exist_ok=True)
    for s in range(seed, seed + count):
        for core in CORES:
            build(out_dir, core, s, "--qemu" in sys.argv)


if __name__ == "__main__":
    main()
