// keyform's SubjectPublicKeyInfo converter over arbitrary octets, which lie in
// the buffer that receives the S-expression, as they do in the program. It
// answers 1, 0 or -1; a key it accepts is one public-key S-expression no
// more than a small multiple of the input's size.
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
  brisal_buffer buffer;
  brisal_buffer_init_realloc(&buffer, nullptr, brisal_xrealloc);
  if (!brisal_buffer_write(&buffer, size, data)) { std::abort(); }
  const int result = convert_public_key(&buffer, buffer.size, buffer.data);
  if (result < -1 || result > 1) { std::abort(); }
  if (result == 1) {
    static const char rsa[] = "(10:public-key(9:rsa-pkcs1(1:n";
    static const char dsa[] = "(10:public-key(3:dsa(1:p";
    const bool is_rsa =
        buffer.size > sizeof rsa && std::memcmp(buffer.data, rsa, sizeof rsa - 1) == 0;
    const bool is_dsa =
        buffer.size > sizeof dsa && std::memcmp(buffer.data, dsa, sizeof dsa - 1) == 0;
    if ((!is_rsa && !is_dsa) || buffer.data[buffer.size - 1] != ')' ||
        buffer.size > 4 * size + 128) {
      std::abort();
    }
  }
  brisal_buffer_clear(&buffer);
  return 0;
}
