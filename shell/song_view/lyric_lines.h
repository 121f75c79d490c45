#pragma once
// The song's words as a karaoke screen shows them: lines of syllables, each syllable at the
// time it is sung. Karaoke files mark their lines with "/" (a new line) and "\" (a new
// verse) at the start of a syllable; lyric events end lines with CR, LF or both. Words of a
// song that marks no lines are laid out in lines by their pauses and a width.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "song_events.h"

namespace tessivo {

struct LyricEvent {
  std::int64_t micros = 0;
  std::string text;  // UTF-8
};

struct LyricSyllable {
  std::int64_t micros = 0;
  std::string text;  // UTF-8, never empty
  friend bool operator==(const LyricSyllable&, const LyricSyllable&) = default;
};

struct LyricLine {
  std::vector<LyricSyllable> syllables;  // never empty, in time order
  std::int64_t Start() const { return syllables.front().micros; }
  std::string Text() const;
};

// A pause this long in words that mark no lines starts a new line.
inline constexpr std::int64_t kLyricPauseMicros = 2'500'000;
// A line this wide goes on in the next line from its next word, and from its next syllable
// once it is kLyricLineOverflow wider still (words without spaces between them). Widths
// count the characters of East Asian scripts twice, as they are drawn.
inline constexpr std::size_t kLyricLineWidth = 60;
inline constexpr std::size_t kLyricLineOverflow = 12;

// The song's lyric events or, failing that, its text events when they are laid out in time
// (at two times at least), as karaoke files hold them; of the one track that holds most of
// them, without karaoke's "@" headers; decoded with the encoding decided from all the song's
// texts, as its text list decides it.
std::vector<LyricEvent> SongLyrics(const SongEvents& song);

std::vector<LyricLine> BuildLyricLines(std::span<const LyricEvent> events);

// What a karaoke screen shows at a song time: the line being sung (before the first syllable,
// the first line) and the syllable being sung in it (-1 before its first).
struct LyricPlace {
  int line = -1;
  int syllable = -1;
  friend bool operator==(const LyricPlace&, const LyricPlace&) = default;
};
LyricPlace FindLyricPlace(std::span<const LyricLine> lines, std::int64_t micros);

}  // namespace tessivo
