#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Loads an installed libbrisal.so with ctypes, as a Python user would, and
checks its SHA-256 and base64 against hashlib and base64 on a few messages.

Usage: ctypes_check.py LIBBRISAL_SO
Prints one line per check and exits 1 when any fails.
"""
import base64
import ctypes
import hashlib
import sys

lib = ctypes.CDLL(sys.argv[1])

# typedef struct brisal_sha256_ctx { uint32_t state[8]; uint64_t length;
#                                    uint8_t block[64]; }
class Sha256Ctx(ctypes.Structure):
    _fields_ = [("state", ctypes.c_uint32 * 8), ("length", ctypes.c_uint64),
                ("block", ctypes.c_uint8 * 64)]

# brisal_coding_state is a union of records of 32-bit words; four words hold
# the largest.
class CodingState(ctypes.Structure):
    _fields_ = [("words", ctypes.c_uint32 * 4)]

octets = ctypes.POINTER(ctypes.c_uint8)
state_p = ctypes.POINTER(CodingState)

# typedef struct brisal_coding { const char *name; encode_init; encode_update;
#   encode_final; decode_init; decode_update; decode_final; }
class Coding(ctypes.Structure):
    _fields_ = [
        ("name", ctypes.c_char_p),
        ("encode_init", ctypes.CFUNCTYPE(None, state_p)),
        ("encode_update", ctypes.CFUNCTYPE(ctypes.c_size_t, state_p, octets, ctypes.c_size_t,
                                           octets)),
        ("encode_final", ctypes.CFUNCTYPE(ctypes.c_size_t, state_p, octets)),
        ("decode_init", ctypes.CFUNCTYPE(None, state_p)),
        ("decode_update", ctypes.CFUNCTYPE(ctypes.c_int, state_p,
                                           ctypes.POINTER(ctypes.c_size_t), octets,
                                           ctypes.c_size_t, octets)),
        ("decode_final", ctypes.CFUNCTYPE(ctypes.c_int, state_p)),
    ]

ctx_p = ctypes.POINTER(Sha256Ctx)
lib.brisal_sha256_init.argtypes = [ctx_p]
lib.brisal_sha256_init.restype = None
lib.brisal_sha256_update.argtypes = [ctx_p, ctypes.c_size_t, ctypes.c_char_p]
lib.brisal_sha256_update.restype = None
lib.brisal_sha256_digest.argtypes = [ctx_p, ctypes.c_size_t, octets]
lib.brisal_sha256_digest.restype = None
coding = Coding.in_dll(lib, "brisal_base64")


def sha256(message):
    ctx = Sha256Ctx()
    lib.brisal_sha256_init(ctypes.byref(ctx))
    lib.brisal_sha256_update(ctypes.byref(ctx), len(message), message)
    out = (ctypes.c_uint8 * 32)()
    lib.brisal_sha256_digest(ctypes.byref(ctx), 32, out)
    return bytes(out)


def b64encode(message):
    state = CodingState()
    source = (ctypes.c_uint8 * max(len(message), 1)).from_buffer_copy(message.ljust(1, b"\0"))
    out = (ctypes.c_uint8 * (2 * len(message) + 4))()
    length = coding.encode_update(ctypes.byref(state), out, len(message), source)
    length += coding.encode_final(ctypes.byref(state),
                                  ctypes.cast(ctypes.byref(out, length), octets))
    return bytes(out[:length])


failed = 0
messages = [b"", b"abc", b"The quick brown fox jumps over the lazy dog",
            bytes(range(256)) * 5, b"x" * 1000003]
assert coding.name == b"base64"
for message in messages:
    for what, got, expected in (("sha256", sha256(message), hashlib.sha256(message).digest()),
                                ("base64", b64encode(message), base64.b64encode(message))):
        ok = got == expected
        failed += not ok
        print(f"{'ok' if ok else 'FAIL'}: {what} of {len(message)} octets")
sys.exit(1 if failed else 0)
