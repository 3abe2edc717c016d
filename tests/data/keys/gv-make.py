#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Makes gorvan's key fixtures (files gv-* and cv-*) beside this script.

Keys come from the OpenSSL command line; the numbers and the S-expression
each key must become are read out of the same files by Python's
`cryptography` package and written to gv-numbers.txt as `Key = value`
blocks. cv-* are DER files copied unchanged from Debian's
python3-cryptography-vectors. Run by hand: /usr/bin/python3 gv-make.py
"""
import os
import shutil
import subprocess

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import dsa, rsa

HERE = os.path.dirname(os.path.abspath(__file__))
VECTORS = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/DER_Serialization"


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=HERE)


def octets(x):
    """Big-endian two's complement in the fewest octets."""
    return x.to_bytes(x.bit_length() // 8 + 1, "big", signed=True)


def atom(b):
    return str(len(b)).encode() + b":" + b


def sexp(kind, algorithm, numbers):
    body = b"".join(b"(" + atom(name.encode()) + atom(octets(v)) + b")" for name, v in numbers)
    return b"(" + atom(kind.encode()) + b"(" + atom(algorithm.encode()) + body + b"))"


def rsa_numbers(public, private=None):
    rows = [("n", public.n), ("e", public.e)]
    if private is not None:
        rows += [("d", private.d), ("p", private.p), ("q", private.q),
                 ("a", private.dmp1), ("b", private.dmq1), ("c", private.iqmp)]
    return rows


def dsa_numbers(public, private=None):
    params = public.parameter_numbers
    rows = [("p", params.p), ("q", params.q), ("g", params.g), ("y", public.y)]
    if private is not None:
        rows.append(("x", private.x))
    return rows


def describe(name, kind):
    data = open(os.path.join(HERE, name), "rb").read()
    if kind.endswith("private"):
        key = serialization.load_der_private_key(data, None)
        private = key.private_numbers()
        public = private.public_numbers
    else:
        key = serialization.load_der_public_key(data)
        public, private = key.public_numbers(), None
    if isinstance(key, (rsa.RSAPrivateKey, rsa.RSAPublicKey)):
        rows = rsa_numbers(public, private)
        text = sexp("private-key" if private else "public-key", "rsa-pkcs1", rows)
    else:
        assert isinstance(key, (dsa.DSAPrivateKey, dsa.DSAPublicKey))
        rows = dsa_numbers(public, private)
        text = sexp("private-key" if private else "public-key", "dsa", rows)
    lines = [f"File = {name}", f"Kind = {kind}"]
    lines += [f"{n} = {v:x}" for n, v in rows]
    lines.append(f"Sexp = {text.hex()}")
    return "\n".join(lines) + "\n"


def main():
    made = []
    for bits, e in ((512, 3), (1024, 65537), (2048, 65537)):
        k = f"gv-rsa{bits}-e{e}"
        openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", f"rsa_keygen_bits:{bits}",
                "-pkeyopt", f"rsa_keygen_pubexp:{e}", "-out", f"{k}.tmp")
        openssl("rsa", "-in", f"{k}.tmp", "-traditional", "-outform", "DER", "-out", f"{k}.priv.der")
        openssl("rsa", "-in", f"{k}.tmp", "-RSAPublicKey_out", "-outform", "DER", "-out", f"{k}.pub.der")
        openssl("rsa", "-in", f"{k}.tmp", "-pubout", "-outform", "DER", "-out", f"{k}.spki.der")
        os.remove(os.path.join(HERE, f"{k}.tmp"))
        made += [(f"{k}.priv.der", "rsa-private"), (f"{k}.pub.der", "rsa-public"),
                 (f"{k}.spki.der", "rsa-spki")]
    # A multi-prime (version 1) key, which the reader refuses.
    k = "gv-rsa1024-3primes"
    openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024",
            "-pkeyopt", "rsa_keygen_primes:3", "-out", f"{k}.tmp")
    openssl("rsa", "-in", f"{k}.tmp", "-traditional", "-outform", "DER", "-out", f"{k}.priv.der")
    os.remove(os.path.join(HERE, f"{k}.tmp"))
    for bits, qbits in ((1024, 160), (2048, 256)):
        k = f"gv-dsa{bits}"
        openssl("genpkey", "-genparam", "-algorithm", "DSA", "-pkeyopt", f"dsa_paramgen_bits:{bits}",
                "-pkeyopt", f"dsa_paramgen_q_bits:{qbits}", "-out", f"{k}.params.tmp")
        openssl("genpkey", "-paramfile", f"{k}.params.tmp", "-out", f"{k}.tmp")
        openssl("dsa", "-in", f"{k}.tmp", "-outform", "DER", "-out", f"{k}.priv.der")
        openssl("dsa", "-in", f"{k}.tmp", "-pubout", "-outform", "DER", "-out", f"{k}.spki.der")
        os.remove(os.path.join(HERE, f"{k}.tmp"))
        os.remove(os.path.join(HERE, f"{k}.params.tmp"))
        made += [(f"{k}.priv.der", "dsa-private"), (f"{k}.spki.der", "dsa-spki")]
    for name, kind in (("testrsa.der", "rsa-private"), ("rsa_public_key.der", "rsa-spki"),
                       ("dsa.1024.der", "dsa-private"), ("dsa.2048.der", "dsa-private"),
                       ("dsa.3072.der", "dsa-private"), ("dsa_public_key.der", "dsa-spki")):
        shutil.copyfile(os.path.join(VECTORS, name), os.path.join(HERE, "cv-" + name))
        made.append(("cv-" + name, kind))
    for name in ("dsa_public_key_no_params.der", "dsa_public_key_invalid_bit_string.der"):
        shutil.copyfile(os.path.join(VECTORS, name), os.path.join(HERE, "cv-" + name))
    with open(os.path.join(HERE, "gv-numbers.txt"), "w") as out:
        out.write("# Made by gv-make.py: numbers read by Python's cryptography package,\n"
                  "# in hex, and the canonical S-expression each key becomes, in hex.\n\n")
        out.write("\n".join(describe(name, kind) for name, kind in made))


main()
