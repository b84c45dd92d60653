#!/usr/bin/env python3
"""The README's shell examples, run as printed against the simulator.

- Quick start: `bash scripts/run.sh` is run in the source tree when this build is the one it
  builds (build/ of the default preset); `bash scripts/test.sh` would run this test inside
  itself, so only its presence is checked.
- The program table: each program is where the table says and answers --help; each library
  is where the table says.
- "Using the programs from a shell": every ```sh block, in order, in a scratch folder that
  looks like a fresh clone (build/ is this build, examples/ a copy), without a display.
- No section says the same thing twice: a run of ten words of prose repeated within one
  section is a paragraph pasted twice (what an unlucky merge leaves).
Arguments: the source folder and the build folder.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

source, build = (os.path.realpath(p) for p in sys.argv[1:3])
readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
failures = []


def section(title):
    """The text of the '## title' section, up to the next '## ' heading."""
    match = re.search(r"^## " + re.escape(title) + r"\n(.*?)(?=^## |\Z)", readme, re.M | re.S)
    if not match:
        failures.append("the README has no section " + title)
        return ""
    return match.group(1)


def environment(scratch):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("VARNOK_") and k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["VARNOK_CONFIG_DIR"] = os.path.join(scratch, "cfg")
    env["XDG_RUNTIME_DIR"] = os.path.join(scratch, "run")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


def run(what, command, cwd, env, timeout=40):
    try:
        r = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", command], cwd=cwd, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    except subprocess.TimeoutExpired:
        failures.append(what + ": did not end within %d s" % timeout)
        return
    out = r.stdout.decode(errors="replace")
    if r.returncode != 0:
        failures.append("%s: exit code %d\n%s\n%s" % (what, r.returncode, command, out[-3000:]))
    else:
        print("ok: " + what)


with tempfile.TemporaryDirectory(prefix="varnok_readme_", ignore_cleanup_errors=True) as scratch:
    env = environment(scratch)

    # ---- quick start ----
    quick = re.findall(r"^    (bash scripts/\S+)$", section("Quick start (Debian 12, as root or with sudo)"), re.M)
    if quick != ["bash scripts/run.sh", "bash scripts/test.sh"]:
        failures.append("quick start commands changed: %r" % quick)
    for command in quick:
        if not os.path.isfile(os.path.join(source, command.split()[1])):
            failures.append(command + ": no such script")
    # run.sh configures and builds build/ before it starts the debugger: run only when that
    # is this build and nothing is left to build (a test never builds under other tests).
    pending = subprocess.run(["ninja", "-C", build, "-n"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if build != os.path.join(source, "build"):
        print("skipped: bash scripts/run.sh builds build/, not this build folder " + build)
    elif b"no work to do" not in pending.stdout:
        print("skipped: bash scripts/run.sh: the build folder is not built completely")
    else:
        run("quick start: bash scripts/run.sh", "bash scripts/run.sh", source, env, timeout=40)

    # ---- the program table ----
    rows = re.findall(r"^\| `([^`]+)` \| `build/([^`]+)` \|", section("Programs"), re.M)
    if len(rows) < 19:
        failures.append("the program table lists %d rows" % len(rows))
    for name, folder in rows:
        words = name.split()
        path = os.path.join(build, folder, words[0])
        if not os.path.isfile(path):
            failures.append("%s: not in build/%s" % (name, folder))
        elif not name.endswith(".so"):
            r = subprocess.run([path] + words[1:] + ["--help"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=20)
            if r.returncode != 0 or not r.stdout.startswith(b"Usage: " + words[0].encode()):
                failures.append("%s --help: exit code %d, %r" % (name, r.returncode, r.stdout[:80]))

    # ---- using the programs from a shell ----
    clone = os.path.join(scratch, "clone")
    os.makedirs(clone)
    os.symlink(build, os.path.join(clone, "build"))
    os.symlink(os.path.join(source, "data"), os.path.join(clone, "data"))
    shutil.copytree(os.path.join(source, "examples"), os.path.join(clone, "examples"), symlinks=True)
    blocks = re.findall(r"^```sh\n(.*?)^```$", section("Using the programs from a shell"), re.M | re.S)
    if len(blocks) < 7:
        failures.append("the shell section has %d sh examples" % len(blocks))
    for number, block in enumerate(blocks, 1):
        first = block.strip().splitlines()[0]
        run("shell example %d (%s)" % (number, first[:60]), block, clone, env)

# ---- text pasted twice ----
REPEAT_WORDS = 10
prose = re.sub(r"^```.*?^```$", "", readme, flags=re.M | re.S)
for part in re.split(r"^#+ ", prose, flags=re.M):
    title = part.splitlines()[0] if part else ""
    words = " ".join(line for line in part.splitlines()
                     if not line.startswith("    ") and not line.startswith("|")).split()
    first_at = {}
    for i in range(len(words) - REPEAT_WORDS + 1):
        run_of_words = " ".join(words[i:i + REPEAT_WORDS])
        at = first_at.setdefault(run_of_words, i)
        if i - at >= REPEAT_WORDS:
            failures.append("section %r says twice: %r" % (title, run_of_words))
            break

for f in failures:
    print("FAIL: " + f)
sys.exit(1 if failures else 0)
