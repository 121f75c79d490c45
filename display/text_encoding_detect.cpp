#include <uchardet/uchardet.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "iconv_converter.h"
#include "text_encoding.h"
#include "text_line_cut.h"

namespace tessivo {
namespace {

constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kFallback = "WINDOWS-1252";
constexpr std::string_view kShiftJis = "SHIFT_JIS";

// Below this many non-ASCII bytes, uchardet's pick among single-byte code pages is a guess.
constexpr std::size_t kFewBytes = 8;

// The text as one run: cut lines join their next line, other lines end.
std::string JoinedText(std::span<const std::string> raw_lines) {
  std::string text;
  for (const auto& line : raw_lines) {
    text += line;
    if (!IsCutLine(line)) text += '\n';
  }
  return text;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::size_t NonAsciiBytes(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; }));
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

bool IsMultiByteAnswer(std::string_view found) {
  for (std::string_view name :
       {"UTF-8", "SHIFT_JIS", "EUC-JP", "ISO-2022-JP", "GB18030", "BIG5", "EUC-TW", "EUC-KR", "UHC",
        "ISO-2022-KR", "ISO-2022-CN", "HZ-GB-2312"}) {
    if (found == name) return true;
  }
  return found.starts_with("UTF-");
}

// uchardet takes short Shift-JIS text (full-width letters, brackets) for a single-byte code
// page. The text is taken as Shift-JIS when every byte fits it and its double-byte
// characters are mostly the kana, full-width letters and signs of leads 0x81..0x84, which
// Western and Cyrillic text hardly ever forms.
bool LooksLikeShiftJis(std::string_view text) {
  std::size_t pairs = 0, kana_and_signs = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    if (lead < 0x80 || (lead >= 0xA1 && lead <= 0xDF)) continue;
    const bool lead_byte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    if (!lead_byte || i + 1 >= text.size()) return false;
    const auto trail = static_cast<std::uint8_t>(text[++i]);
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
    ++pairs;
    if (lead <= 0x84) ++kana_and_signs;
  }
  return kana_and_signs >= 2 && kana_and_signs * 2 >= pairs;
}

// uchardet takes short Windows-1251 text for Mac Cyrillic at times; the two share the
// lower-case letters, and 0xC0..0xDF are the capitals only in Windows-1251.
std::string SettleCyrillic(std::string_view text) {
  std::size_t windows_capitals = 0, mac_capitals = 0;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0xC0 && byte <= 0xDF) ++windows_capitals;
    if (byte >= 0x80 && byte <= 0x9F) ++mac_capitals;
  }
  return windows_capitals > mac_capitals ? "WINDOWS-1251" : "MAC-CYRILLIC";
}

}  // namespace

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
  if (lead < 0x80) {
    return 1;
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
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<std::uint8_t>(text[k]);
    if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

std::string DetectTextEncoding(std::span<const std::string> raw_lines) {
  const std::string text = JoinedText(raw_lines);
  if (IsValidUtf8(text)) return std::string(kUtf8);
  std::string found = Uchardet(text);
  if (!IsMultiByteAnswer(found) && LooksLikeShiftJis(text)) return std::string(kShiftJis);
  if (found == "MAC-CYRILLIC") found = SettleCyrillic(text);
  // Songs are written on Windows: Latin-1 there means Windows-1252, and a thin guess of a
  // code page from elsewhere is less likely than Windows-1252.
  const bool windows_page = found.starts_with("WINDOWS-");
  if (found.empty() || found == "ASCII" || found == "ISO-8859-1" ||
      (!windows_page && !IsMultiByteAnswer(found) && NonAsciiBytes(text) < kFewBytes)) {
    return std::string(kFallback);
  }
  if (!Converter(found).Usable()) return std::string(kFallback);
  return found;
}

}  // namespace tessivo
