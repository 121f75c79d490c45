#pragma once
// A glibc iconv conversion to UTF-8 that reports where and why it stopped.

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace tessivo {

class Converter {
 public:
  explicit Converter(const std::string& encoding) : cd_(iconv_open("UTF-8", encoding.c_str())) {}
  ~Converter() {
    if (Usable()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  enum class Stop { kDone, kInvalid, kIncomplete };

  // Converts from `in` onward, appending to `out`, until the input ends or cannot go on;
  // `in` is left at the first byte not converted.
  Stop Convert(std::string_view& in, std::string& out) {
    char buffer[256];
    while (true) {
      char* source = const_cast<char*>(in.data());
      std::size_t source_left = in.size();
      char* target = buffer;
      std::size_t target_left = sizeof buffer;
      const std::size_t result = iconv(cd_, &source, &source_left, &target, &target_left);
      const int error = errno;
      out.append(buffer, static_cast<std::size_t>(target - buffer));
      in.remove_prefix(in.size() - source_left);
      if (result != static_cast<std::size_t>(-1)) return Stop::kDone;
      if (error == E2BIG) continue;
      return error == EINVAL ? Stop::kIncomplete : Stop::kInvalid;
    }
  }

 private:
  iconv_t cd_;
};

}  // namespace tessivo
