// The list of hash descriptors and the processor probe that picks the
// accelerated block functions.
#include <brisal/hash.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "hash_internal.h"

const brisal_hash *const brisal_hashes[] = {
    &brisal_md5,      &brisal_sha1,       &brisal_sha256,     &brisal_sha224,
    &brisal_sha384,   &brisal_sha512,     &brisal_sha512_224, &brisal_sha512_256,
    &brisal_sha3_224, &brisal_sha3_256,   &brisal_sha3_384,   &brisal_sha3_512,
    &brisal_blake2b,  &brisal_blake2s,    nullptr};

int brisal_cpu_has_sha() {
#ifdef BRISAL_HAVE_X86_SHA
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Leaf 1, ECX: bit 9 SSSE3, bit 19 SSE4.1.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) { return 0; }
  if (!(ecx & (1u << 9)) || !(ecx & (1u << 19))) { return 0; }
  // Leaf 7 sub-leaf 0, EBX bit 29: the SHA extensions. __get_cpuid_count
  // answers 0 when the processor has no leaf 7.
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) { return 0; }
  return (ebx & (1u << 29)) != 0;
#else
  return 0;
#endif
}
