/*
 * Converts between local paths and file URIs. Both directions work on single bytes, so an absolute
 * path without a NUL comes back unchanged after a trip through both.
 */
#include "file_uri.h"

#include <algorithm>
#include <cctype>

namespace tessivo {
namespace {

constexpr std::string_view kScheme = "file:";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

bool Unreserved(unsigned char byte) {
  return std::isalnum(byte) || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::string PathToFileUri(std::string_view path) {
  std::string uri = "file://";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (Unreserved(byte) || byte == '/') {
      uri += c;
    } else {
      uri += '%';
      // High half first: a space, byte 0x20, becomes "%20".
      uri += kHexDigits[byte >> 4];
      uri += kHexDigits[byte & 0x0F];
    }
  }
  return uri;
}

std::optional<std::string> FileUriToPath(std::string_view uri) {
  if (uri.size() < kScheme.size() || !EqualsIgnoringCase(uri.substr(0, kScheme.size()), kScheme)) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(kScheme.size());
  // Cut before the escapes are decoded, so that "%3F" or "%23" in a name stays part of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    const std::size_t path_start = rest.find('/', 2);
    if (path_start == std::string_view::npos) return std::nullopt;
    // In "//localhost/a" the path starts at index 11, which leaves the nine characters from index
    // 2 as the host.
    const std::string_view host = rest.substr(2, path_start - 2);
    if (!host.empty() && !EqualsIgnoringCase(host, "localhost")) return std::nullopt;
    rest = rest.substr(path_start);
  }
  if (!rest.starts_with('/')) return std::nullopt;

  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must be present: in "/a%4" the '%' is at 2 and the size is 4, so the escape is
    // refused.
    if (i + 2 >= rest.size()) return std::nullopt;
    const int high = HexValue(rest[i + 1]);
    const int low = HexValue(rest[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    // With the loop's own step this passes the whole three-character escape.
    i += 2;
  }
  return path;
}

}  // namespace tessivo
