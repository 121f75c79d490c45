/*
 * Finds the loop a song marks for itself, in one pass over its markers and, when none reads
 * "loopStart", a second over its events for the controller. Letter case in the markers is ignored.
 */
#include "song_loop.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "midi_rules.h"

namespace tessivo {
namespace {

constexpr std::uint8_t kLoopStartController = 111;

bool SameLetters(std::span<const std::uint8_t> bytes, std::string_view word) {
  return bytes.size() == word.size() &&
         std::equal(bytes.begin(), bytes.end(), word.begin(), [](std::uint8_t a, char b) {
           return std::tolower(a) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::optional<LoopSpan> SongOwnLoop(const SongEvents& song) {
  std::optional<std::int64_t> start, end;
  for (const SongText& text : song.texts) {
    if (text.type != SongTextType::kMarker) continue;
    const auto bytes = song.Text(text);
    if (!start && SameLetters(bytes, "loopStart")) start = text.micros;
    // An end at or before the start is passed over. Without a start marker no end is taken, so a
    // controller's loop runs to the song's end.
    if (start && !end && text.micros > *start && SameLetters(bytes, "loopEnd")) end = text.micros;
  }
  if (!start) {
    for (const SongEvent& event : song.events) {
      if (event.kind == SongEventKind::kChannel &&
          midi::Kind(event.Status()) == midi::kControlChange &&
          event.Data1() == kLoopStartController) {
        start = event.micros;
        break;
      }
    }
  }
  if (!start) return std::nullopt;
  // A start at 10 s without an end in a 60 s song gives 10 to 60 s.
  const LoopSpan loop{*start, std::min(end.value_or(song.length_micros), song.length_micros)};
  if (loop.Length() < kMinLoopMicros) return std::nullopt;
  return loop;
}

}  // namespace tessivo
