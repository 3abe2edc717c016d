#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares listform with a reference build of it, by hand, over many inputs.

usage: listform_differential.py REFERENCE_LISTFORM BUILD_DIR [MEGABYTES]

Runs REFERENCE_LISTFORM and BUILD_DIR's listform, and BUILD_DIR's
listform_buffers with input stream buffers of 1, 3 and 17 octets, with every
option set below over: the fuzz corpora of listform and parse, the files of
tests/data, the benchmark's three corpora of MEGABYTES (default 2) and
prefixes of them cut at random points and copies with random octets flipped
(errors in the middle of runs). Standard output, standard error and exit
status must be the same octets every way. Prints the number of runs and
every difference; exits 1 when there is one.
"""
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

OPTION_SETS = [
    [], ["-s", "canonical"], ["-s", "advanced"], ["-s", "transport"], ["-s", "hex"],
    ["--hash"], ["--hash=md5"], ["--hash=sha256"], ["--hash", "-s", "advanced"],
    ["--once"], ["--once", "-s", "canonical"], ["--once", "--hash"],
] + [["-w", w, "-s", s] for w in ("0", "1", "10", "72") for s in ("advanced", "transport", "hex")]


def run(command, data):
    r = subprocess.run(command, input=data, capture_output=True)
    return r.returncode, r.stdout, r.stderr


def main():
    reference, build = sys.argv[1], sys.argv[2]
    megabytes = sys.argv[3] if len(sys.argv) > 3 else "2"
    here = os.path.dirname(os.path.abspath(__file__))
    source = os.path.dirname(here)
    # Copies, so that a rebuild during the run does not change what is run.
    scratch = tempfile.mkdtemp()
    listform = os.path.join(scratch, "listform")
    buffers = os.path.join(scratch, "listform_buffers")
    shutil.copy(os.path.join(build, "tools", "listform"), listform)
    shutil.copy(os.path.join(build, "tests", "listform_buffers"), buffers)
    inputs = []
    for folder in ("fuzz/corpus/listform", "fuzz/corpus/parse", "tests/data"):
        for top, _, names in sorted(os.walk(os.path.join(source, folder))):
            for name in sorted(names):
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    inputs.append((os.path.relpath(path, source), f.read()))
    gen = os.path.join(source, "bench", "listform_gen.py")
    mixed = subprocess.run([sys.executable, gen, megabytes], capture_output=True, check=True).stdout
    wide = subprocess.run([sys.executable, gen, megabytes, "--wide"], capture_output=True,
                          check=True).stdout
    advanced = run([reference, "-s", "advanced"], mixed)[1]
    rng = random.Random(20261221)
    for name, corpus in (("mixed", mixed), ("wide", wide), ("advanced", advanced)):
        inputs.append((name, corpus))
        for i in range(20):
            cut = rng.randrange(1, len(corpus))
            inputs.append((f"{name}[:{cut}]", corpus[:cut]))
        for i in range(20):
            damaged = bytearray(corpus)
            at = rng.randrange(len(damaged))
            damaged[at] ^= 1 << rng.randrange(8)
            inputs.append((f"{name} flipped at {at}", bytes(damaged)))

    jobs = []
    for name, data in inputs:
        for options in OPTION_SETS:
            jobs.append((name, data, options))

    def check(job):
        name, data, options = job
        want = run([reference] + options, data)
        found = []
        ways = [("listform", [listform] + options)]
        ways += [(f"buffer {n}", [buffers, str(n), "65536"] + options) for n in (1, 3, 17)]
        for way, command in ways:
            if run(command, data) != want:
                found.append(f"{name} {' '.join(options)}: {way} differs")
        return len(ways), found

    runs = 0
    differences = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=5) as pool:
        for count, found in pool.map(check, jobs):
            runs += count
            differences += found
    for line in differences:
        print(line)
    print(f"{len(inputs)} inputs, {len(OPTION_SETS)} option sets, {runs} runs compared with "
          f"the reference, {len(differences)} differences")
    shutil.rmtree(scratch)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
