#include "text_encoding.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "song_state.h"

namespace tessivo {
namespace {

constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kFallback = "WINDOWS-1252";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::size_t kMaxCharacterBytes = 4;

// A line as long as the line width was cut there, so its text runs on in the next line.
bool IsCutLine(const std::string& line) {
  return line.size() >= static_cast<std::size_t>(kTextLineWidth);
}

std::string JoinedText(std::span<const std::string> raw_lines) {
  std::string text;
  for (const auto& line : raw_lines) {
    text += line;
    if (!IsCutLine(line)) text += '\n';
  }
  return text;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<std::uint8_t>(text[i + k]);
      const std::uint8_t min = k == 1 ? low : 0x80;
      const std::uint8_t max = k == 1 ? high : 0xBF;
      if (byte < min || byte > max) return false;
    }
    i += length;
  }
  return true;
}

struct UchardetDeleter {
  void operator()(uchardet* detector) const { uchardet_delete(detector); }
};

std::string Uchardet(const std::string& text) {
  std::unique_ptr<uchardet, UchardetDeleter> detector(uchardet_new());
  if (!detector || uchardet_handle_data(detector.get(), text.data(), text.size()) != 0) return {};
  uchardet_data_end(detector.get());
  return uchardet_get_charset(detector.get());
}

// uchardet takes short Windows-1251 text for Mac Cyrillic at times; the two share the
// lower-case letters, and 0xC0..0xDF are the capitals only in Windows-1251.
std::string SettleCyrillic(const std::string& text) {
  std::size_t windows_capitals = 0, mac_capitals = 0;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0xC0 && byte <= 0xDF) ++windows_capitals;
    if (byte >= 0x80 && byte <= 0x9F) ++mac_capitals;
  }
  return windows_capitals > mac_capitals ? "WINDOWS-1251" : "MAC-CYRILLIC";
}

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

// Completes the character whose first bytes end a cut line with the head of the next line;
// the number of head bytes it took, or 0 when they do not complete it.
std::size_t CompleteCutCharacter(Converter& converter, std::string_view tail,
                                 std::string_view next_line, std::string& out) {
  for (std::size_t taken = 1; taken <= kMaxCharacterBytes && taken <= next_line.size(); ++taken) {
    std::string probe(tail);
    probe.append(next_line.substr(0, taken));
    std::string_view in = probe;
    std::string decoded;
    const Converter::Stop stop = converter.Convert(in, decoded);
    if (stop == Converter::Stop::kDone) {
      out += decoded;
      return taken;
    }
    if (stop == Converter::Stop::kInvalid) return 0;
  }
  return 0;
}

}  // namespace

std::string DetectTextEncoding(std::span<const std::string> raw_lines) {
  const std::string text = JoinedText(raw_lines);
  if (IsValidUtf8(text)) return std::string(kUtf8);
  std::string found = Uchardet(text);
  // Songs written on Windows mean Windows-1252 where Latin-1 leaves control codes.
  if (found.empty() || found == "ASCII" || found == "ISO-8859-1") return std::string(kFallback);
  if (found == "MAC-CYRILLIC") found = SettleCyrillic(text);
  if (!Converter(found).Usable()) return std::string(kFallback);
  return found;
}

std::vector<std::string> DecodeTextLines(std::span<const std::string> raw_lines,
                                         const std::string& encoding) {
  Converter chosen(encoding);
  Converter fallback(std::string{kFallback});
  Converter& converter = chosen.Usable() ? chosen : fallback;

  std::vector<std::string> lines;
  lines.reserve(raw_lines.size());
  std::size_t taken_by_previous = 0;  // head bytes of this line that ended the previous one
  for (std::size_t i = 0; i < raw_lines.size(); ++i) {
    std::string_view in = raw_lines[i];
    in.remove_prefix(std::min(taken_by_previous, in.size()));
    taken_by_previous = 0;
    std::string out;
    converter.Reset();
    while (true) {
      const Converter::Stop stop = converter.Convert(in, out);
      if (stop == Converter::Stop::kDone) break;
      if (stop == Converter::Stop::kInvalid) {
        out += kReplacement;
        in.remove_prefix(1);
        continue;
      }
      if (IsCutLine(raw_lines[i]) && i + 1 < raw_lines.size()) {
        taken_by_previous = CompleteCutCharacter(converter, in, raw_lines[i + 1], out);
      }
      if (taken_by_previous == 0) out += kReplacement;
      break;
    }
    lines.push_back(std::move(out));
  }
  return lines;
}

void DecodedTextList::Clear() {
  raw_lines_.clear();
  lines_.clear();
  encoding_.clear();
  pending_ = false;
}

void DecodedTextList::Add(std::string_view raw_line) {
  raw_lines_.emplace_back(raw_line);
  pending_ = true;
}

void DecodedTextList::EndUpdate() {
  Decode();
}

const std::vector<std::string>& DecodedTextList::Lines() {
  if (pending_) Decode();
  return lines_;
}

const std::string& DecodedTextList::Encoding() {
  if (pending_) Decode();
  return encoding_;
}

void DecodedTextList::Decode() {
  encoding_ = DetectTextEncoding(raw_lines_);
  lines_ = DecodeTextLines(raw_lines_, encoding_);
  pending_ = false;
}

}  // namespace tessivo
