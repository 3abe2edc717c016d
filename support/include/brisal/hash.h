// Hash descriptors: MD5, SHA-1 and SHA-256 behind one interface, and the
// direct functions behind each descriptor.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <brisal/export.h>

#ifdef __cplusplus
extern "C" {
#endif

// A hash algorithm. Callers allocate `context_size` octets for a context and
// never look inside it. `digest` writes the first `length` octets (at most
// `digest_size`) of the digest of everything given to `update` since `init`
// or the previous `digest`, and leaves the context ready for a new message.
typedef struct brisal_hash {
  const char *name;
  size_t context_size;
  size_t digest_size;
  size_t block_size;
  void (*init)(void *ctx);
  void (*update)(void *ctx, size_t length, const uint8_t *data);
  void (*digest)(void *ctx, size_t length, uint8_t *dst);
} brisal_hash;

BRISAL_EXPORT extern const brisal_hash brisal_md5;
BRISAL_EXPORT extern const brisal_hash brisal_sha1;
BRISAL_EXPORT extern const brisal_hash brisal_sha256;

// brisal_hashes lists every descriptor, MD5, SHA-1 and SHA-256 first in that
// order, ended by a null pointer.
BRISAL_EXPORT extern const brisal_hash *const brisal_hashes[];

enum {
  BRISAL_MD5_DIGEST_SIZE = 16,
  BRISAL_SHA1_DIGEST_SIZE = 20,
  BRISAL_SHA256_DIGEST_SIZE = 32,
  BRISAL_HASH_BLOCK_SIZE = 64  // all three hashes
};

// The contexts. `length` counts the octets given since init (modulo 2^64);
// its low six bits say how many of them wait in `block` for a whole block.
typedef struct brisal_md5_ctx {
  uint32_t state[4];
  uint64_t length;
  uint8_t block[BRISAL_HASH_BLOCK_SIZE];
} brisal_md5_ctx;

typedef struct brisal_sha1_ctx {
  uint32_t state[5];
  uint64_t length;
  uint8_t block[BRISAL_HASH_BLOCK_SIZE];
} brisal_sha1_ctx;

typedef struct brisal_sha256_ctx {
  uint32_t state[8];
  uint64_t length;
  uint8_t block[BRISAL_HASH_BLOCK_SIZE];
} brisal_sha256_ctx;

// brisal_<hash>_init starts a new message. brisal_<hash>_update adds
// `length` octets of `data` (data may be null when length is 0).
// brisal_<hash>_digest writes the first `length` octets, at most the digest
// size, of the message's digest to dst and starts a new message. These are
// the operations the descriptors run; SHA-1 and SHA-256 use the processor's
// SHA instructions when it has them.
BRISAL_EXPORT void brisal_md5_init(brisal_md5_ctx *ctx);
BRISAL_EXPORT void brisal_md5_update(brisal_md5_ctx *ctx, size_t length, const uint8_t *data);
BRISAL_EXPORT void brisal_md5_digest(brisal_md5_ctx *ctx, size_t length, uint8_t *dst);

BRISAL_EXPORT void brisal_sha1_init(brisal_sha1_ctx *ctx);
BRISAL_EXPORT void brisal_sha1_update(brisal_sha1_ctx *ctx, size_t length, const uint8_t *data);
BRISAL_EXPORT void brisal_sha1_digest(brisal_sha1_ctx *ctx, size_t length, uint8_t *dst);

BRISAL_EXPORT void brisal_sha256_init(brisal_sha256_ctx *ctx);
BRISAL_EXPORT void brisal_sha256_update(brisal_sha256_ctx *ctx, size_t length, const uint8_t *data);
BRISAL_EXPORT void brisal_sha256_digest(brisal_sha256_ctx *ctx, size_t length, uint8_t *dst);

#ifdef __cplusplus
}
#endif
