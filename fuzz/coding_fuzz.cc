// Base16 and base64: decoding arbitrary characters stays within its output
// bound, and decoding what was encoded, in any split, gives the input back.
#include <brisal/coding.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check_round_trip(const brisal_coding &coding, const uint8_t *data, size_t size,
                      size_t split) {
  brisal_coding_state state;
  coding.encode_init(&state);
  std::vector<uint8_t> text(BRISAL_CODING_ENCODE_LENGTH(size) + 3);
  size_t length = coding.encode_update(&state, text.data(), split, data);
  length += coding.encode_update(&state, text.data() + length, size - split, data + split);
  length += coding.encode_final(&state, text.data() + length);
  if (length > text.size()) { std::abort(); }

  coding.decode_init(&state);
  size_t decoded = 0;
  // In place: the decoder may overwrite the text it reads.
  if (!coding.decode_update(&state, &decoded, text.data(), length, text.data()) ||
      !coding.decode_final(&state) || decoded != size ||
      (size != 0 && std::memcmp(text.data(), data, size) != 0)) {
    std::abort();
  }
}

void check_decode(const brisal_coding &coding, const uint8_t *data, size_t size) {
  brisal_coding_state state;
  coding.decode_init(&state);
  std::vector<uint8_t> out(size + 1);
  size_t written = 0;
  if (coding.decode_update(&state, &written, out.data(), size, data)) {
    (void)coding.decode_final(&state);
  }
  if (written > size) { std::abort(); }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  size_t split = size == 0 ? 0 : data[0] % (size + 1);
  for (const brisal_coding *coding : {&brisal_base16, &brisal_base64}) {
    check_decode(*coding, data, size);
    check_round_trip(*coding, data, size, split);
  }
  return 0;
}
