// SPDX-License-Identifier: MIT
// EdDSA keys (RFC 8032).
#include "gorvan_internal.h"

bool gorvan::eddsa_public_from_seed(int, const uint8_t *, uint8_t *) { return false; }
bool gorvan::eddsa_public_key_valid(int, const uint8_t *) { return false; }
