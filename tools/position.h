// SPDX-License-Identifier: MIT
// Where listform's reader is in its input, for the location line after a
// failure: a stream that delivers the input and keeps count of it as it
// goes, a buffer at a time, so that the reader's per-octet paths count
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A place in the input: `line` counts line feeds from 1, `column` octets
// from 1 since the last line feed, `octet` octets from 0. A carriage return
// is an ordinary octet: it takes a column and starts no line.
struct sexp_position {
  uint64_t line;
  uint64_t column;
  uint64_t octet;
};

// The record behind a counted stream, kept by its user for as long as the
// stream is open. The line feeds of every piece the stream has handed on
// are counted when the next piece comes; the last piece is still in the
// stream's buffer, where a place inside it is found exactly.
struct sexp_counted_source {
  int fd;                    // read with read(2) when not negative,
  std::FILE *inner;          // else read from this stream
  uint64_t delivered;        // octets handed on so far
  uint64_t fill_lines;       // line feeds before the last piece
  uint64_t fill_line_start;  // offset just after the last of those, or 0
  const uint8_t *fill;       // the last piece, in the stream's buffer
  size_t fill_size;          // its octets; 0 when it has been counted
  int ended;                 // a read has given the end of the input
  int error;                 // errno of a failed read, or 0
};

// sexp_before_read, when set, is called before every read of a counted
// stream's source, where the program may wait for input: the writer then
// delivers what it holds back.
extern void (*sexp_before_read)();

// sexp_counted_open returns a read-only stream that delivers what `fd`
// (when it is not negative) or else `inner` delivers, octet for octet, with
// the same end and the same read errors, keeping count in `source`; null
// when the C library cannot make one. Once a read has given the end of the
// input or an error, every later read gives it again without reading.
std::FILE *sexp_counted_open(sexp_counted_source *source, int fd, std::FILE *inner);

// sexp_counted_read_direct reads up to `length` octets of what comes after
// everything delivered so far straight into `dst`, counted as delivered;
// the caller has taken all the stream holds first. It returns fewer at the
// end of the input or a read error, which the stream then gives on its next
// read.
size_t sexp_counted_read_direct(sexp_counted_source *source, uint8_t *dst, size_t length);

// sexp_position_of gives the place of the octet at `offset`, which lies in
// the last piece handed on or just after it (offset == delivered: the end).
sexp_position sexp_position_of(const sexp_counted_source *source, uint64_t offset);

// sexp_count_line_feeds counts the line feeds of `length` octets at `data`.
uint64_t sexp_count_line_feeds(const uint8_t *data, size_t length);
