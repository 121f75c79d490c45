/*
 * Fetches the title and artist kept from the last load, decodes both with the same choice of
 * encoding and strips blanks at either end.
 */
#include "song_titles.h"

#include "analysis.h"
#include "text_encoding.h"
#include "window_parts.h"

namespace tessivo {
namespace {

// Text made only of blanks comes back empty.
std::string Trimmed(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

}  // namespace

SongTitles LoadedSongTitles(const std::string& path) {
  const RiffMidiInfo* info = LoadedSongWrapper(path.c_str());
  if (info == nullptr) return {};
  // The window's text list has decided the encoding from all of the song's text.
  auto* text = dynamic_cast<DecodedTextList*>(Window.ListBox1);
  // Encoding() first decodes any lines still pending. Without such a list the empty name makes
  // DecodeRiffInfoText rely on the declared or detected encoding.
  const std::string song_encoding = text != nullptr ? text->Encoding() : std::string();
  return {Trimmed(DecodeRiffInfoText(info->title, info->encoding, song_encoding)),
          Trimmed(DecodeRiffInfoText(info->artist, info->encoding, song_encoding))};
}

}  // namespace tessivo
