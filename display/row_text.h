#pragma once
// The text of a channel row: the channel number in two digits, a separator and up to two
// pieces of name. Written by hand: a song of thousands of program segments writes it for
// every row of every segment, and formatting through printf cost more than the rest of it.

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace tessivo {

// Writes "NN" (number 0..99 with a leading zero), `separator`, `first` and `second` into a
// buffer of `size` bytes, cut to fit and NUL-terminated, as snprintf with "%02d%s%s%s" would.
inline void WriteRowText(char* buffer, std::size_t size, int number, std::string_view separator,
                         std::string_view first, std::string_view second = {}) {
  if (size == 0) return;
  std::size_t at = 0;
  auto put = [&](std::string_view piece) {
    const std::size_t n = std::min(piece.size(), size - 1 - at);
    std::copy_n(piece.data(), n, buffer + at);
    at += n;
  };
  const char digits[2] = {static_cast<char>('0' + number / 10 % 10),
                          static_cast<char>('0' + number % 10)};
  put(std::string_view(digits, 2));
  put(separator);
  put(first);
  put(second);
  buffer[at] = '\0';
}

// A name read from a NUL-terminated field, at most `limit` characters, as "%.99s" takes it.
inline std::string_view NameUpTo(const char* text, std::size_t limit) {
  return std::string_view(text, std::find(text, text + limit, '\0') - text);
}

}  // namespace tessivo
