// SPDX-License-Identifier: MIT
// The list of hash descriptors.
#include <brisal/hash.h>

const brisal_hash *const brisal_hashes[] = {
    &brisal_md5,      &brisal_sha1,       &brisal_sha256,     &brisal_sha224,
    &brisal_sha384,   &brisal_sha512,     &brisal_sha512_224, &brisal_sha512_256,
    &brisal_sha3_224, &brisal_sha3_256,   &brisal_sha3_384,   &brisal_sha3_512,
    &brisal_blake2b,  &brisal_blake2s,    nullptr};
