#include "output.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "misc.h"
#include "stream_buffer.h"

namespace {

// Octets handed to the encoder per call. The encoder is a streaming one, so
// feeding it a run gives the same characters as feeding it octet by octet;
// the run only saves calls. 240 octets make 320 base64 or 480 base16
// characters.
constexpr size_t code_chunk = 240;

// Per-octet classes for the advanced writer's choice of form.
constexpr uint8_t token_class = 1;   // may stand in a bare token
constexpr uint8_t quoted_class = 2;  // may stand in a quoted string
constexpr uint8_t plain_class = 4;   // stands in a quoted string as it is

constexpr std::array<uint8_t, 256> octet_classes = [] {
  std::array<uint8_t, 256> table{};
  for (size_t c = 0; c < 256; ++c) {
    uint8_t flags = 0;
    if (c < 128 && sexp_token_chars[c]) { flags |= token_class; }
    if (c < 0x20 ? sexp_escape_letters[c] != 0 : c < 0x7f) { flags |= quoted_class; }
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') { flags |= plain_class; }
    table[c] = flags;
  }
  return table;
}();

void put_raw_char(sexp_output *output, uint8_t octet) {
  if (putc_unlocked(octet, output->file) == EOF) { sexp_output_write_failed(); }
  ++output->column;
  output->soft_newline = 0;
}

// Runs that do not fit in the free part of the stream's buffer, and are
// shorter than this, go through its inline single-octet write: for the short
// tokens that make up most expressions it is cheaper than a call of fwrite.
constexpr size_t short_run = 32;

// Copies `length` octets into the free part of the stream's buffer when
// they fit there, as putc_unlocked would put them one by one; returns
// whether it did.
inline bool put_in_stream_buffer(std::FILE *file, size_t length, const uint8_t *data) {
  const std::span<uint8_t> room = stream_free(file);
  if (room.size() < length) { return false; }
  copy_short(room.data(), data, length);
  stream_commit(file, length);
  return true;
}

inline void put_raw_data(sexp_output *output, size_t length, const uint8_t *data) {
  if (length == 0) { return; }
  if (put_in_stream_buffer(output->file, length, data)) {
    // Done: a run that fits in the free part of the buffer is all that
    // fwrite would do with it too.
  } else if (length < short_run) {
    for (uint8_t octet : std::span(data, length)) {
      if (putc_unlocked(octet, output->file) == EOF) { sexp_output_write_failed(); }
    }
  } else if (fwrite_unlocked(data, 1, length, output->file) != length) {
    sexp_output_write_failed();
  }
  // The column is a 32-bit count, as wide as the longest line it measures.
  output->column += static_cast<uint32_t>(length);
  output->soft_newline = 0;
}

// Writes coded characters, breaking the line before a character once the
// column has reached the width and the line holds at least 10 characters
// of this stretch. Each piece of a line goes out as one run.
void put_coded_chars(sexp_output *output, size_t length, const uint8_t *chars) {
  if (output->width == 0) {
    put_raw_data(output, length, chars);
    return;
  }
  // Computed in 64 bits, so that a stretch opened near the top of the
  // 32-bit column range cannot make the limit wrap below the column.
  const uint64_t limit = std::max<uint64_t>(output->width, uint64_t{output->code_indent} + 10);
  while (length > 0) {
    if (output->column >= limit) { sexp_put_newline(output, output->code_indent); }
    const size_t room = static_cast<size_t>(std::min<uint64_t>(limit - output->column, length));
    put_raw_data(output, room, chars);
    chars += room;
    length -= room;
  }
}

void put_encoded(sexp_output *output, size_t length, const uint8_t *data);

}  // namespace

// Hands the gathered octets to where they were routed: the open encoder,
// or else the hash.
void sexp_output_flush_pending(sexp_output *output) {
  const size_t length = output->pending;
  output->pending = 0;
  if (output->coding != nullptr) {
    put_encoded(output, length, output->pending_octets);
  } else {
    output->hash->update(output->hash_ctx, length, output->pending_octets);
  }
}

namespace {

void put_encoded(sexp_output *output, size_t length, const uint8_t *data) {
  uint8_t encoded[BRISAL_CODING_ENCODE_LENGTH(code_chunk)];
  while (length > 0) {
    const size_t take = std::min(length, code_chunk);
    const size_t done = output->coding->encode_update(&output->code_state, encoded, take, data);
    assert(done <= sizeof(encoded));
    put_coded_chars(output, done, encoded);
    data += take;
    length -= take;
  }
}

// The canonical head of an atom: the decimal digits of `length`, most
// significant first, without leading zeros, and a colon, written at the end
// of `room`; returns them. Atoms the reader makes have 32-bit lengths, but
// an advanced atom without a length prefix may be longer, and its length
// must still come out right.
std::span<const uint8_t> format_head(std::span<uint8_t, 21> room, size_t length) {
  size_t first = room.size() - 1;
  room[first] = ':';
  // Most atoms are shorter than 100 octets.
  if (length < 10) {
    room[first - 1] = static_cast<uint8_t>('0' + length);
    return room.subspan(first - 1);
  }
  if (length < 100) {
    room[first - 2] = static_cast<uint8_t>('0' + length / 10);
    room[first - 1] = static_cast<uint8_t>('0' + length % 10);
    return room.subspan(first - 2);
  }
  do {
    room[--first] = static_cast<uint8_t>('0' + length % 10);
    length /= 10;
  } while (length != 0);
  return room.subspan(first);
}

// Fills `room` with spaces: the few of a usual indentation in word-sized
// moves, a deep one with memset.
inline void fill_spaces(std::span<uint8_t> room) {
  if (room.size() > 16) {
    std::memset(room.data(), ' ', room.size());
    return;
  }
  static constexpr uint8_t spaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  copy_short(room.data(), spaces, room.size());
}

// A canonical atom that fits neither the stream's buffer nor the run being
// gathered.
[[gnu::noinline]] void put_long_verbatim(sexp_output *output, std::span<const uint8_t> head,
                                         std::span<const uint8_t> octets) {
  sexp_put_data(output, head.size(), head.data());
  sexp_put_data(output, octets.size(), octets.data());
}

// An advanced atom that needs a coding: base16 between "#" with use_hex,
// else base64 between "|".
[[gnu::noinline]] void put_coded(sexp_output *output, std::span<const uint8_t> octets) {
  const bool hex = output->use_hex != 0;
  const uint8_t delimiter = hex ? '#' : '|';
  sexp_put_char(output, delimiter);
  sexp_put_code_start(output, hex ? &brisal_base16 : &brisal_base64);
  sexp_put_data(output, octets.size(), octets.data());
  sexp_put_code_end(output);
  sexp_put_char(output, delimiter);
}

[[gnu::noinline]] void put_quoted(sexp_output *output, std::span<const uint8_t> octets) {
  sexp_put_char(output, '"');
  size_t run = 0;  // start of the octets not yet written that need no escape
  for (size_t i = 0; i < octets.size(); ++i) {
    const uint8_t c = octets[i];
    if (octet_classes[c] & plain_class) { continue; }
    sexp_put_data(output, i - run, octets.data() + run);
    run = i + 1;
    sexp_put_char(output, '\\');
    if (c < 0x20) {
      assert(sexp_escape_letters[c]);
      sexp_put_char(output, sexp_escape_letters[c]);
    } else {
      assert(c < 0x7f);
      sexp_put_char(output, c);
    }
  }
  sexp_put_data(output, octets.size() - run, octets.data() + run);
  sexp_put_char(output, '"');
}

}  // namespace

void sexp_output_init(sexp_output *output, std::FILE *file, uint32_t width, int use_hex) {
  output->file = file;
  output->width = width;
  output->coding = nullptr;
  output->code_indent = 0;
  output->use_hex = use_hex;
  output->hash = nullptr;
  output->hash_ctx = nullptr;
  output->code_state = {};
  output->column = 0;
  output->soft_newline = 0;
  output->pending = 0;
}

void sexp_output_hash_init(sexp_output *output, const brisal_hash *hash, void *ctx) {
  output->hash = hash;
  output->hash_ctx = ctx;
  hash->init(ctx);
}

void sexp_output_write_failed() { die("Write failed: %s\n", std::strerror(errno)); }


void sexp_put_data(sexp_output *output, size_t length, const uint8_t *data) {
  if (output->coding != nullptr || output->hash != nullptr) {
    const size_t room = sizeof output->pending_octets - output->pending;
    if (length < room) {
      copy_short(output->pending_octets + output->pending, data, length);
      output->pending += static_cast<uint32_t>(length);
      return;
    }
    if (output->pending != 0) { sexp_output_flush_pending(output); }
    if (output->coding != nullptr) {
      put_encoded(output, length, data);
    } else {
      output->hash->update(output->hash_ctx, length, data);
    }
  } else {
    put_raw_data(output, length, data);
  }
}

void sexp_put_newline(sexp_output *output, uint32_t indent) {
  // What the open stretch still holds comes before the line break.
  if (output->coding != nullptr && output->pending != 0) { sexp_output_flush_pending(output); }
  if (output->soft_newline) {
    output->soft_newline = 0;
    return;
  }
  // The line feed and the indentation go into the stream's buffer in one
  // step where they fit.
  if (const std::span<uint8_t> room = stream_free(output->file); room.size() > indent) {
    room[0] = '\n';
    fill_spaces(room.subspan(1, indent));
    stream_commit(output->file, size_t{indent} + 1);
    output->column = indent;
    output->soft_newline = 0;
    return;
  }
  put_raw_char(output, '\n');
  output->column = 0;
  static constexpr uint8_t spaces[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  for (uint32_t left = indent; left > 0;) {
    const uint32_t take = std::min<uint32_t>(left, sizeof spaces);
    put_raw_data(output, take, spaces);
    left -= take;
  }
  output->column = indent;
}

void sexp_put_soft_newline(sexp_output *output, uint32_t indent) {
  sexp_put_newline(output, indent);
  output->soft_newline = 1;
}

void sexp_put_code_start(sexp_output *output, const brisal_coding *coding) {
  assert(!output->coding);
  // Octets gathered for the hash go into it before the coding takes over.
  if (output->pending != 0) { sexp_output_flush_pending(output); }
  output->code_indent = output->column;
  output->coding = coding;
  coding->encode_init(&output->code_state);
}

void sexp_put_code_end(sexp_output *output) {
  assert(output->coding);
  if (output->pending != 0) { sexp_output_flush_pending(output); }
  uint8_t encoded[3];
  const size_t done = output->coding->encode_final(&output->code_state, encoded);
  assert(done <= sizeof(encoded));
  output->coding = nullptr;
  sexp_put_data(output, done, encoded);
}

void sexp_put_string(sexp_output *output, sexp_mode mode, const brisal_buffer *string) {
  const std::span<const uint8_t> octets(string->data, string->size);
  if (octets.empty()) {
    if (mode == SEXP_ADVANCED) {
      sexp_put_data(output, 2, reinterpret_cast<const uint8_t *>("\"\""));
    } else {
      sexp_put_data(output, 2, reinterpret_cast<const uint8_t *>("0:"));
    }
    return;
  }
  if (mode != SEXP_ADVANCED) {
    // The length and its colon go out as one run.
    uint8_t room[21];
    const std::span<const uint8_t> head = format_head(room, octets.size());
    if (output->coding == nullptr && output->hash == nullptr) {
      // Straight to the stream, as sexp_put_data would send them; in one
      // step where the stream's buffer has room for both.
      if (const std::span<uint8_t> window = stream_free(output->file);
          window.size() >= head.size() + octets.size()) {
        copy_short(window.data(), head.data(), head.size());
        copy_short(window.data() + head.size(), octets.data(), octets.size());
        stream_commit(output->file, head.size() + octets.size());
        output->column += static_cast<uint32_t>(head.size() + octets.size());
        output->soft_newline = 0;
        return;
      }
    } else if (head.size() + octets.size() < sizeof output->pending_octets - output->pending) {
      // A short atom joins the run gathered for the encoder or the hash in
      // one step.
      uint8_t *dst = output->pending_octets + output->pending;
      copy_short(dst, head.data(), head.size());
      copy_short(dst + head.size(), octets.data(), octets.size());
      output->pending += static_cast<uint32_t>(head.size() + octets.size());
      return;
    }
    put_long_verbatim(output, head, octets);
    return;
  }
  // The classes all octets share, eight at a time; binary data settles it
  // at its first few octets.
  uint8_t common = token_class | quoted_class;
  const uint8_t *octet = octets.data();
  const uint8_t *const end = octet + octets.size();
  for (; end - octet >= 8 && common != 0; octet += 8) {
    common &= static_cast<uint8_t>(octet_classes[octet[0]] & octet_classes[octet[1]] &
                                   octet_classes[octet[2]] & octet_classes[octet[3]] &
                                   octet_classes[octet[4]] & octet_classes[octet[5]] &
                                   octet_classes[octet[6]] & octet_classes[octet[7]]);
  }
  // The last few octets without a loop.
  switch (common != 0 ? end - octet : 0) {
    case 7: common &= octet_classes[octet[6]]; [[fallthrough]];
    case 6: common &= octet_classes[octet[5]]; [[fallthrough]];
    case 5: common &= octet_classes[octet[4]]; [[fallthrough]];
    case 4: common &= octet_classes[octet[3]]; [[fallthrough]];
    case 3: common &= octet_classes[octet[2]]; [[fallthrough]];
    case 2: common &= octet_classes[octet[1]]; [[fallthrough]];
    case 1: common &= octet_classes[octet[0]]; [[fallthrough]];
    default: break;
  }
  if (octets[0] >= '0' && octets[0] <= '9') { common &= static_cast<uint8_t>(~token_class); }
  if (common & token_class) {
    if (output->coding == nullptr && output->hash == nullptr) {
      put_raw_data(output, octets.size(), octets.data());
    } else {
      sexp_put_data(output, octets.size(), octets.data());
    }
  } else if (common & quoted_class) {
    put_quoted(output, octets);
  } else {
    put_coded(output, octets);
  }
}

void sexp_put_digest(sexp_output *output) {
  assert(output->hash);
  if (output->pending != 0) { sexp_output_flush_pending(output); }
  const size_t size = output->hash->digest_size;
  uint8_t small[64];
  std::unique_ptr<uint8_t, decltype(&std::free)> large(nullptr, &std::free);
  uint8_t *digest = small;
  if (size > sizeof small) {
    large.reset(static_cast<uint8_t *>(xalloc(size)));
    digest = large.get();
  }
  output->hash->digest(output->hash_ctx, size, digest);
  sexp_put_code_start(output, &brisal_base16);
  sexp_put_data(output, size, digest);
  sexp_put_code_end(output);
}
