#include "text_encoding.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "iconv_converter.h"
#include "text_line_cut.h"

namespace tessivo {
namespace {

constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kFallback = "WINDOWS-1252";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::size_t kMaxCharacterBytes = 4;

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

std::vector<std::string> DecodeTextLines(std::span<const std::string> raw_lines,
                                         const std::string& encoding) {
  Converter chosen(encoding);
  // Opened on first use: loading its conversion module costs more than decoding a song's
  // text, and UTF-8 or ASCII text, the commonest, never needs it.
  std::optional<Converter> opened_fallback;
  auto fallback = [&]() -> Converter& {
    if (!opened_fallback) opened_fallback.emplace(std::string{kFallback});
    return *opened_fallback;
  };
  Converter& converter = chosen.Usable() ? chosen : fallback();
  // UTF-8 text with a few bytes from another editor is usually Windows-1252 there.
  const bool stray_bytes_as_fallback = chosen.Usable() && encoding == kUtf8;
  auto append_undecodable = [&](std::string_view bytes, std::string& out) {
    if (!stray_bytes_as_fallback) {
      out += kReplacement;
      return;
    }
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      std::string_view stray = bytes.substr(k, 1);
      if (fallback().Convert(stray, out) != Converter::Stop::kDone) out += kReplacement;
    }
  };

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
        append_undecodable(in.substr(0, 1), out);
        in.remove_prefix(1);
        continue;
      }
      if (IsCutLine(raw_lines[i]) && i + 1 < raw_lines.size()) {
        taken_by_previous = CompleteCutCharacter(converter, in, raw_lines[i + 1], out);
      }
      if (taken_by_previous == 0) append_undecodable(in, out);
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

std::string DecodeRiffInfoText(const std::string& raw, const std::string& declared_encoding,
                               const std::string& song_encoding) {
  if (raw.empty()) return {};
  const std::span<const std::string> lines(&raw, 1);
  if (!declared_encoding.empty()) return DecodeTextLines(lines, declared_encoding).front();
  // A text that is not UTF-8 is in the song's code page when the song's own text shows one.
  const std::string own = DetectTextEncoding(lines);
  const bool song_code_page = !song_encoding.empty() && song_encoding != "UTF-8";
  return DecodeTextLines(lines, own != "UTF-8" && song_code_page ? song_encoding : own).front();
}

}  // namespace tessivo
