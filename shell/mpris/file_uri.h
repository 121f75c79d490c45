#pragma once
// Local paths as the desktop passes them around: file URIs, byte for byte, so that a name in
// any encoding survives the trip.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessivo {

// The longest URI taken: a path of PATH_MAX bytes, each escaped, is a fifth of it. A longer
// one is refused before anything reads it, so that megabytes of a URI never reach the window.
inline constexpr std::size_t kMaxUriBytes = 64 * 1024;

// "file://" and the absolute path, every byte but letters, digits, "-._~" and "/" escaped.
std::string PathToFileUri(std::string_view path);

// The absolute path of a "file:" URI ("file:///a", "file://localhost/a" or "file:/a"); a query
// or fragment is dropped. Nothing for another scheme, another host, a relative path, a broken
// escape or an escaped NUL.
std::optional<std::string> FileUriToPath(std::string_view uri);

}  // namespace tessivo
