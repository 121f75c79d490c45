#pragma once
// The song's text as people can read it: the raw bytes of the ListBox1 lines, in whatever
// encoding the song's author used, decoded to UTF-8 with one encoding decided per song.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "window_parts.h"

namespace tessivo {

// Bytes of the well-formed UTF-8 character at the start of `text`, or 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text);

// The iconv name of the encoding of a song's text, decided from all its lines at once:
// "UTF-8" when the text is valid UTF-8, otherwise what uchardet recognises (Shift-JIS when
// the bytes plainly are, Windows-1252 for a thin guess of a code page from outside
// Windows), otherwise "WINDOWS-1252".
std::string DetectTextEncoding(std::span<const std::string> raw_lines);

// The lines in UTF-8, one per raw line. A character that the line width cut in two is
// completed at the end of the line it began on; bytes that do not decode show as U+FFFD
// (in UTF-8 text, as Windows-1252 where it has them) and the rest of the line decodes as
// usual. An encoding iconv does not know is read as Windows-1252.
std::vector<std::string> DecodeTextLines(std::span<const std::string> raw_lines,
                                         const std::string& encoding);

// A text of a RIFF MIDI file's INFO list (title, artist) in UTF-8: in the encoding its IENC
// names when it names one; else as UTF-8 when it is that, else in `song_encoding` (the one
// decided for the song's own text) when that is a code page, else as detected from the text.
std::string DecodeRiffInfoText(const std::string& raw, const std::string& declared_encoding,
                               const std::string& song_encoding = {});

// A ListBox1 that keeps the raw lines and decodes them once the song's text is complete.
// A window overrides EndUpdate (calling this one first) to show Lines().
class DecodedTextList : public TextList {
 public:
  void Clear() override;
  void Add(std::string_view raw_line) override;
  void EndUpdate() override;

  // The decoded lines; lines added since the last EndUpdate are decoded first.
  const std::vector<std::string>& Lines();
  const std::string& Encoding();
  std::span<const std::string> RawLines() const { return raw_lines_; }

 private:
  void Decode();

  std::vector<std::string> raw_lines_;
  std::vector<std::string> lines_;
  std::string encoding_;
  bool pending_ = false;
};

}  // namespace tessivo
