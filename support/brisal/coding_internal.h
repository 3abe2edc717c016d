// The block encoders behind the base64 descriptor and the choice between
// them. Tests and benchmarks call each one directly.
#pragma once

#include <cstddef>
#include <cstdint>

// An encoder of whole blocks: writes the 16 characters of each of `blocks`
// consecutive 12-octet blocks at `src` to `dst`.
using brisal_base64_blocks_func = void(uint8_t *dst, size_t blocks, const uint8_t *src);

// A decoder of whole blocks: decodes consecutive 16-character blocks at
// `src`, each into 12 octets at `dst`, up to `blocks` of them or up to the
// first block that holds a character outside the alphabet (white space and
// padding included), which is left alone; returns the blocks decoded. dst
// may equal src.
using brisal_base64_decode_blocks_func = size_t(uint8_t *dst, size_t blocks, const uint8_t *src);

brisal_base64_blocks_func brisal_base64_encode_blocks_portable;
brisal_base64_decode_blocks_func brisal_base64_decode_blocks_portable;
// Needs SSSE3: call it only when brisal_cpu_has_ssse3 returns 1. On other
// processors it is absent.
#if defined(__x86_64__) || defined(__i386__)
#define BRISAL_HAVE_X86_BASE64 1
brisal_base64_blocks_func brisal_base64_encode_blocks_ssse3;
brisal_base64_decode_blocks_func brisal_base64_decode_blocks_ssse3;
#endif

// brisal_cpu_has_ssse3 returns 1 when the processor runs SSSE3 (CPUID leaf 1
// ECX bit 9), else 0. It asks CPUID on every call.
int brisal_cpu_has_ssse3();

// brisal_base64_use makes the base64 encoder run the given block encoder
// from now on; null returns to the choice by processor, which is made once,
// on the first block after it. For tests and benchmarks.
void brisal_base64_use(brisal_base64_blocks_func *encode);
// brisal_base64_decode_use does the same for the decoder.
void brisal_base64_decode_use(brisal_base64_decode_blocks_func *decode);
