# SPDX-License-Identifier: MIT
"""Runs the examples of a manual page that show their output.

Usage: manpages_examples.py PAGE TOOLS_FOLDER SCRATCH_FOLDER

Every .EX/.EE block of PAGE whose "$ command" lines are followed by output is
run command by command in SCRATCH_FOLDER, with TOOLS_FOLDER first on PATH;
each command must print exactly the lines the page shows after it. Blocks of
commands alone (which need files of the reader's, such as key.pem) are left
out. Prints "RAN FAILED" on standard output, the differences on standard
error.
"""
import os
import subprocess
import sys

# The roff escapes the pages use, as a reader sees them.
ESCAPES = (("\\-", "-"), ("\\(aq", "'"), ("\\(ga", "`"), ("\\e", "\\"), ("\\&", ""))


def plain(line):
    for roff, text in ESCAPES:
        line = line.replace(roff, text)
    return line


def blocks(page):
    block = None
    with open(page, encoding="utf-8") as lines:
        for line in lines.read().splitlines():
            if line == ".EX":
                block = []
            elif line == ".EE":
                yield block
                block = None
            elif block is not None:
                block.append(plain(line))


def main():
    page, tools, scratch = sys.argv[1:4]
    env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], LC_ALL="C")
    os.makedirs(scratch, exist_ok=True)
    ran = failed = 0
    for block in blocks(page):
        steps = []  # [command, the output lines shown after it]
        for line in block:
            if line.startswith("$ "):
                steps.append((line[2:], []))
            elif steps:
                steps[-1][1].append(line)
        if not any(shown for _, shown in steps):
            continue
        for command, shown in steps:
            result = subprocess.run(["bash", "-c", command], cwd=scratch, env=env,
                                    capture_output=True, text=True, timeout=60)
            ran += 1
            # Canonical S-expressions end without a line feed; the page
            # shows them on a line of their own all the same.
            printed = result.stdout.removesuffix("\n").split("\n") if result.stdout else []
            if printed != shown:
                failed += 1
                print(f"FAIL: {os.path.basename(page)}: `{command}` printed", file=sys.stderr)
                print("".join(f"  | {line}\n" for line in printed) + "where the page shows",
                      file=sys.stderr)
                print("".join(f"  | {line}\n" for line in shown), end="", file=sys.stderr)
    print(ran, failed)


main()
