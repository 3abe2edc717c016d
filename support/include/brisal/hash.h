// Hash descriptors: MD5, SHA-1 and SHA-256 behind one interface.
#pragma once

#include <cstddef>
#include <cstdint>

// A hash algorithm. Callers allocate `context_size` octets for a context and
// never look inside it. `digest` writes the first `length` octets (at most
// `digest_size`) of the digest of everything given to `update` since `init`
// or the previous `digest`, and leaves the context ready for a new message.
struct brisal_hash {
  const char *name;
  size_t context_size;
  size_t digest_size;
  size_t block_size;
  void (*init)(void *ctx);
  void (*update)(void *ctx, size_t length, const uint8_t *data);
  void (*digest)(void *ctx, size_t length, uint8_t *dst);
};

extern const brisal_hash brisal_md5;
extern const brisal_hash brisal_sha1;
extern const brisal_hash brisal_sha256;

// brisal_hashes lists every descriptor, MD5, SHA-1 and SHA-256 first in that
// order, ended by a null pointer.
extern const brisal_hash *const brisal_hashes[];
