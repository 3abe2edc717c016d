// SPDX-License-Identifier: MIT
// The counted stream of listform's reader (position.h).
#include "position.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

void (*sexp_before_read)() = nullptr;

namespace {

// Counts the last piece into the totals, before anything overwrites it.
void count_fill(sexp_counted_source *source) {
  if (source->fill_size == 0) { return; }
  const uint8_t *fill = source->fill;
  source->fill_lines += sexp_count_line_feeds(fill, source->fill_size);
  if (const void *feed = memrchr(fill, '\n', source->fill_size)) {
    source->fill_line_start = source->delivered - source->fill_size +
                              uint64_t(static_cast<const uint8_t *>(feed) - fill) + 1;
  }
  source->fill_size = 0;
}

// One read of the source into `dst`: the octets it gave, 0 at the end of
// the input, -1 (errno set) on a read error; the end and the error stay.
ssize_t read_source(sexp_counted_source *source, uint8_t *dst, size_t size) {
  if (source->error != 0) {
    errno = source->error;
    return -1;
  }
  if (source->ended) { return 0; }
  if (sexp_before_read != nullptr) { sexp_before_read(); }
  ssize_t got = 0;
  if (source->fd >= 0) {
    got = read(source->fd, dst, size);
  } else {
    got = ssize_t(std::fread(dst, 1, size, source->inner));
    if (got == 0 && std::ferror(source->inner)) {
      if (errno == 0) { errno = EIO; }
      got = -1;
    }
  }
  if (got < 0) { source->error = errno; }
  if (got == 0) { source->ended = 1; }
  return got;
}

ssize_t counted_read(void *cookie, char *buf, size_t size) {
  auto *source = static_cast<sexp_counted_source *>(cookie);
  // The last piece lies in this very buffer: it is counted before the read
  // overwrites it.
  count_fill(source);
  const ssize_t got = read_source(source, reinterpret_cast<uint8_t *>(buf), size);
  if (got > 0) {
    source->fill = reinterpret_cast<const uint8_t *>(buf);
    source->fill_size = size_t(got);
    source->delivered += uint64_t(got);
  }
  return got;
}

}  // namespace

std::FILE *sexp_counted_open(sexp_counted_source *source, int fd, std::FILE *inner) {
  *source = {};
  source->fd = fd;
  source->inner = inner;
  const cookie_io_functions_t functions = {counted_read, nullptr, nullptr, nullptr};
  return fopencookie(source, "r", functions);
}

size_t sexp_counted_read_direct(sexp_counted_source *source, uint8_t *dst, size_t length) {
  count_fill(source);
  size_t done = 0;
  while (done < length) {
    const ssize_t got = read_source(source, dst + done, length - done);
    if (got <= 0) { break; }
    done += size_t(got);
  }
  // Counted at once: `dst` belongs to the caller, who may move it.
  source->fill = dst;
  source->fill_size = done;
  source->delivered += done;
  count_fill(source);
  return done;
}

sexp_position sexp_position_of(const sexp_counted_source *source, uint64_t offset) {
  const uint64_t fill_start = source->delivered - source->fill_size;
  // Pieces before the last one are counted, not kept: a place among them is
  // given as the start of what is kept.
  offset = std::clamp(offset, fill_start, source->delivered);
  const size_t within = size_t(offset - fill_start);
  uint64_t line_start = source->fill_line_start;
  uint64_t lines = source->fill_lines;
  if (within != 0) {
    if (const void *feed = memrchr(source->fill, '\n', within)) {
      line_start = fill_start + uint64_t(static_cast<const uint8_t *>(feed) - source->fill) + 1;
    }
    lines += sexp_count_line_feeds(source->fill, within);
  }
  return {1 + lines, offset - line_start + 1, offset};
}

uint64_t sexp_count_line_feeds(const uint8_t *data, size_t length) {
  // 64 octets a step in four blocks of 16: each lane of `lanes` counts the
  // line feeds of its column, and is added up before it can wrap (255
  // steps of one per block).
  typedef uint8_t v16 __attribute__((vector_size(16)));
  uint64_t count = 0;
  size_t i = 0;
  while (length - i >= 64) {
    v16 lanes = {};
    const size_t steps = std::min<size_t>((length - i) / 64, 63);
    for (size_t s = 0; s < steps; ++s, i += 64) {
      v16 a, b, c, d;
      std::memcpy(&a, data + i, 16);
      std::memcpy(&b, data + i + 16, 16);
      std::memcpy(&c, data + i + 32, 16);
      std::memcpy(&d, data + i + 48, 16);
      lanes -= reinterpret_cast<v16>((a == '\n') + (b == '\n') + (c == '\n') + (d == '\n'));
    }
    for (int lane = 0; lane < 16; ++lane) { count += lanes[lane]; }
  }
  for (; i < length; ++i) { count += data[i] == '\n'; }
  return count;
}
