// SPDX-License-Identifier: MIT
// A program a user of the installed brisal library would write: the SHA-256
// of a file in hexadecimal, and the file in base64 and back.
#include <brisal/brisal.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hashcode FILE\n");
    return 2;
  }
  std::FILE *file = std::fopen(argv[1], "rb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  brisal_buffer content;
  brisal_buffer_init(&content);
  uint8_t block[4096];
  size_t count;
  while ((count = std::fread(block, 1, sizeof block, file)) > 0) {
    if (!brisal_buffer_write(&content, count, block)) { return 1; }
  }
  std::fclose(file);

  // Found by name, as a tool choosing its algorithm would.
  const brisal_hash *hash = nullptr;
  for (const brisal_hash *const *entry = brisal_hashes; *entry; ++entry) {
    if (std::strcmp((*entry)->name, "sha256") == 0) { hash = *entry; }
  }
  if (!hash || hash != &brisal_sha256) { return 1; }
  std::vector<uint8_t> context(hash->context_size);
  std::vector<uint8_t> digest(hash->digest_size);
  hash->init(context.data());
  hash->update(context.data(), content.size, content.data);
  hash->digest(context.data(), digest.size(), digest.data());
  std::vector<uint8_t> hex(2 * digest.size());
  brisal_base16_encode_update(hex.data(), digest.size(), digest.data());
  std::printf("sha256 %.*s\n", int(hex.size()), reinterpret_cast<const char *>(hex.data()));

  brisal_coding_state state;
  std::vector<uint8_t> text(BRISAL_CODING_ENCODE_LENGTH(content.size) + 3);
  brisal_base64.encode_init(&state);
  size_t length = brisal_base64.encode_update(&state, text.data(), content.size, content.data);
  length += brisal_base64.encode_final(&state, text.data() + length);
  std::printf("base64 %.*s\n", int(length), reinterpret_cast<const char *>(text.data()));

  size_t decoded = 0;
  brisal_base64.decode_init(&state);
  if (!brisal_base64.decode_update(&state, &decoded, text.data(), length, text.data()) ||
      !brisal_base64.decode_final(&state) || decoded != content.size ||
      (decoded && std::memcmp(text.data(), content.data, decoded) != 0)) {
    std::printf("base64 round trip failed\n");
    return 1;
  }
  brisal_buffer_clear(&content);
  return 0;
}
