#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a large canonical S-expression input for listform's benchmark.

usage: listform_gen.py [MEGABYTES] [--wide] > input.sexp

The mix, by volume: about 60% many small lists of short tokens (records of
a few named fields, some with display hints), 30% long binary atoms (1 KiB
to 1 MiB of random octets) and 10% deeply nested lists (depth up to
100000). With --wide, only small atoms (1 to 8 octets, some binary) in
wide lists of 50 to 500 elements. The stream is reproducible: the
generator is seeded.
"""
import random
import sys


def small_lists(rng, words, target):
    parts = []
    size = 0
    while size < target:
        fields = []
        for _ in range(rng.randint(2, 6)):
            name = rng.choice(words)
            value = rng.choice(words) if rng.random() < 0.7 else b"%d" % rng.randint(0, 99999)
            if rng.random() < 0.1:
                field = b"(%d:%s[10:text/plain]%d:%s)" % (len(name), name, len(value), value)
            else:
                field = b"(%d:%s%d:%s)" % (len(name), name, len(value), value)
            fields.append(field)
        head = rng.choice(words)
        record = b"(%d:%s%s)" % (len(head), head, b"".join(fields))
        parts.append(record)
        size += len(record)
    return b"".join(parts)


def binary_atom(rng):
    length = int(1024 * 2 ** (rng.random() * 10))  # 1 KiB to 1 MiB
    return b"(4:blob%d:%s)" % (length, rng.randbytes(length))


def deep(rng):
    depth = rng.choice([1000, 10000, 100000])
    inner = b"4:leaf" * rng.randint(1, 3)
    return b"(" * depth + inner + b")" * depth


def wide_list(rng, words):
    atoms = []
    for _ in range(rng.randint(50, 500)):
        if rng.random() < 0.2:
            atom = rng.randbytes(rng.randint(1, 8))
        else:
            atom = rng.choice(words)[: rng.randint(1, 8)]
        atoms.append(b"%d:%s" % (len(atom), atom))
    return b"(" + b"".join(atoms) + b")"


def main():
    args = [a for a in sys.argv[1:] if a != "--wide"]
    wide = len(args) != len(sys.argv) - 1
    megabytes = float(args[0]) if args else 100
    total = int(megabytes * 1_000_000)
    rng = random.Random(20261220)
    letters = b"abcdefghijklmnopqrstuvwxyz"
    words = [bytes(rng.choice(letters) for _ in range(rng.randint(2, 10))) for _ in range(500)]
    out = sys.stdout.buffer
    written = 0
    while wide and written < total:
        chunk = b"".join(wide_list(rng, words) for _ in range(100))
        out.write(chunk)
        written += len(chunk)
    while written < total:
        pick = rng.random()
        if pick < 0.78:
            chunk = small_lists(rng, words, 200_000)
        elif pick < 0.9:
            chunk = b"".join(binary_atom(rng) for _ in range(4))
        else:
            chunk = b"".join(deep(rng) for _ in range(3))
        out.write(chunk)
        written += len(chunk)


if __name__ == "__main__":
    main()
