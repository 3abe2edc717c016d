#include "misc.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void (*die_handler)() = nullptr;

void die(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  if (die_handler != nullptr) { die_handler(); }
  std::exit(EXIT_FAILURE);
}

void werror(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void *xalloc(size_t size) {
  // malloc(0) may answer null; a one-octet block keeps the promise.
  void *block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) {
    std::fputs("Virtual memory exhausted.\n", stderr);
    std::abort();
  }
  return block;
}
