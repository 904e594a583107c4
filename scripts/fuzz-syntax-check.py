#!/usr/bin/env python3
"""Checks that the libFuzzer build still compiles, at a fraction of its cost: every source of a
configured fuzz build folder (CXX=clang++, -DMORVAINE_FUZZ=ON) is compiled with its own command and
flags, warnings as errors included, but only parsed and checked (-fsyntax-only): no code is made,
instrumented or linked. This catches what only clang rejects, as the fuzz build meets it.

usage: fuzz-syntax-check.py BUILD_FOLDER [JOBS]
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def syntax_only(command):
    """The compile command without its outputs, made to check syntax and meaning only."""
    args = shlex.split(command)
    kept = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD"):
            continue
        kept.append(a)
    return kept + ["-fsyntax-only"]


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    build = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) == 3 else os.cpu_count() or 1
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    # The embedded data files are made by the build itself and hold only byte tables.
    generated = os.path.join(os.path.abspath(build), "generated") + os.sep
    entries = [e for e in entries if not os.path.abspath(e["file"]).startswith(generated)]
    if not entries:
        print(f"no sources in {build}/compile_commands.json", file=sys.stderr)
        return 1

    def run(entry):
        done = subprocess.run(syntax_only(entry["command"]), cwd=entry["directory"], capture_output=True, text=True)
        output = done.stdout + done.stderr
        if done.returncode < 0:
            output += f"the compiler was ended by signal {-done.returncode} (out of memory?)\n"
        return entry["file"], done.returncode, output

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for file, code, output in pool.map(run, entries):
            if code != 0:
                failed += 1
                print(f"== {file}", file=sys.stderr)
                sys.stderr.write(output)
    print(f"{len(entries) - failed} of {len(entries)} sources of the fuzz build pass clang's checks")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
