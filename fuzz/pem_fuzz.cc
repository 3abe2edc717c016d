// SPDX-License-Identifier: MIT
// keyform's PEM reader over arbitrary octets: every object it hands back lies
// inside the buffer with its name zero-terminated at offset 11, decoding a
// body never lengthens it, the buffer never holds more than the input, and
// the reader ends in a clean end or a failure, never in a loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "harness.h"
#include "keyform.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_quiet_stderr();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) { return 0; }
  std::FILE *stream = fmemopen(const_cast<uint8_t *>(data), size, "r");
  if (stream == nullptr) { std::abort(); }
  brisal_buffer buffer;
  brisal_buffer_init_realloc(&buffer, nullptr, brisal_xrealloc);
  size_t objects = 0;
  for (;;) {
    pem_object object;
    const int result = read_pem(&buffer, stream, &object);
    if (buffer.size > size || buffer.capacity > 2 * size + 64) { std::abort(); }
    if (result == -1 || result == 0) { break; }
    if (result != 1 || ++objects > size) { std::abort(); }
    // "-----BEGIN " NAME, the zero over the trailer's first hyphen, the
    // trailer's four other hyphens and at least the line feed.
    if (object.type_start != 11 || object.type_length == 0 ||
        buffer.data[object.type_start + object.type_length] != 0 ||
        object.body_start < object.type_start + object.type_length + 5 ||
        object.body_start > buffer.size || object.body_length > buffer.size - object.body_start ||
        std::memcmp(buffer.data, "-----BEGIN ", 11) != 0) {
      std::abort();
    }
    const size_t encoded = object.body_length;
    if (decode_base64(&buffer, object.body_start, &object.body_length) &&
        object.body_length > encoded) {
      std::abort();
    }
  }
  brisal_buffer_clear(&buffer);
  std::fclose(stream);
  return 0;
}
