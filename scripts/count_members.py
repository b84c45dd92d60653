#!/usr/bin/env python3
"""Counts the member functions each class declares, with universal-ctags.

    scripts/count_members.py [--limit N] [--top K] [folder ...]   (default folder: probe)

Every declared member function counts once, inline definitions and overloads included;
deleted ones (`= delete`) and lambdas do not. Out-of-line definitions are not counted again.
Prints the classes by count (all, or the K largest), then the classes outside test folders
that have member functions and also public state structs: data members, neither const nor
static, of a struct or class type defined in the folders. Exits 1 when a class has more than
N member functions (with --limit) or public state structs (with --no-public-state).
"""
import argparse
import collections
import json
import re
import subprocess
import sys

CLASS_KINDS = {"class", "struct", "union"}
FUNCTION_KINDS = {"function", "prototype"}


def tags(folders):
    out = subprocess.run(
        ["ctags", "-R", "--languages=C++", "--langmap=C++:+.h", "--kinds-C++=+p", "--fields=+nSZpa",
         "--fields=+t", "--extras=-q", "--output-format=json", "-o", "-", *folders],
        check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        tag = json.loads(line)
        if tag.get("_type") == "tag":
            yield tag


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folders", nargs="*", default=["probe"])
    parser.add_argument("--limit", type=int)
    parser.add_argument("--top", type=int)
    parser.add_argument("--no-public-state", action="store_true")
    args = parser.parse_args()

    all_tags = list(tags(args.folders))
    # Classes by (file, full name): members count where their class is defined, so the
    # definitions of a header's members in a .cpp file are not counted twice.
    defined = {(t["path"], (t["scope"] + "::" if "scope" in t else "") + t["name"])
               for t in all_tags if t["kind"] in CLASS_KINDS}
    struct_names = {t["name"] for t in all_tags if t["kind"] in CLASS_KINDS}
    members = collections.defaultdict(set)
    public_data = collections.defaultdict(list)
    where = {}
    for t in all_tags:
        scope = t.get("scope")
        if not scope or t.get("scopeKind") not in CLASS_KINDS or (t["path"], scope) not in defined:
            continue
        where[scope] = t["path"]
        pattern = t.get("pattern", "")
        if t["kind"] in FUNCTION_KINDS:
            if t["name"].startswith("__anon") or re.search(r"=\s*delete\s*;", pattern):
                continue
            members[scope].add((t["name"], re.sub(r"\s+", "", t.get("signature", ""))))
        elif t["kind"] == "member" and t.get("access") == "public" and "/tests/" not in t["path"]:
            text = pattern.strip("/^$")
            type_name = t.get("typeref", "").split(":")[-1].split("::")[-1]
            if type_name in struct_names and not re.search(r"\b(static|const|constexpr)\b", text.split("=")[0]):
                public_data[scope].append(f"{t['name']} ({type_name})")

    counts = sorted(((len(m), scope) for scope, m in members.items()), reverse=True)
    shown = counts[: args.top] if args.top else counts
    for n, scope in shown:
        print(f"{n:4d}  {scope}  ({where[scope]})")
    over = [(n, s) for n, s in counts if args.limit is not None and n > args.limit]
    stateful = {s: names for s, names in public_data.items() if s in members}
    if stateful:
        print("\nclasses with member functions and public state structs:")
        for scope, names in sorted(stateful.items()):
            print(f"  {scope}: {', '.join(names)}")
    if over:
        print(f"\n{len(over)} class(es) over {args.limit} member functions")
    return 1 if over or (args.no_public_state and stateful) else 0


if __name__ == "__main__":
    sys.exit(main())
