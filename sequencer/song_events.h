#pragma once
// A song as the sequencer devices play it: every event of every track in playing order, timed
// by the song's own clock. Built from the file's bytes alone, apart from the analysis, and read
// by the same rules, so that every file the analysis takes plays whole: any number of tracks,
// time-code divisions, stray bytes between tracks, a header that promises more than the file holds.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessivo {

enum class SongEventKind : std::uint8_t {
  kChannel,  // a channel message: value = status | data1 << 8 | data2 << 16
  kSysex,    // a complete system-exclusive message: value indexes SongEvents::sysex
  kTempo,    // in SongEvents::tempo: value = microseconds per quarter note
};

struct SongEvent {
  std::int64_t micros = 0;  // song time
  std::uint64_t tick = 0;   // song-wide tick; meaningful only when SongEvents::metrical
  std::uint32_t value = 0;
  SongEventKind kind = SongEventKind::kChannel;

  std::uint8_t Status() const { return static_cast<std::uint8_t>(value); }
  std::uint8_t Data1() const { return static_cast<std::uint8_t>(value >> 8); }
  std::uint8_t Data2() const { return static_cast<std::uint8_t>(value >> 16); }
};

struct SysexSpan {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// The meta types that hold text, 1 (text) to 7 (cue point).
enum class SongTextType : std::uint8_t {
  kText = 1,
  kCopyright = 2,
  kTrackName = 3,
  kInstrument = 4,
  kLyric = 5,
  kMarker = 6,
  kCuePoint = 7,
};

// A text meta event, for what shows the song (lyrics, markers); the outputs never see them.
struct SongText {
  std::int64_t micros = 0;   // song time, on the events' clock
  std::uint64_t tick = 0;    // as for SongEvent::tick
  std::uint32_t offset = 0;  // its bytes in SongEvents::text_bytes, as the file holds them
  std::uint32_t size = 0;
  std::uint16_t track = 0;  // the track it stands in, counted from 0 in file order
  SongTextType type = SongTextType::kText;
};

struct SongEvents {
  std::string path;  // the file it was read from, when it was: its SoundFonts sit beside it
  std::vector<SongEvent> events;  // by time; of equal times, track order, then file order
  std::vector<SongEvent> tempo;   // the tempo changes by tick, when `metrical`
  std::vector<std::uint8_t> sysex_bytes;
  std::vector<SysexSpan> sysex;  // each message from F0 to F7 inclusive
  std::vector<SongText> texts;   // by time, as `events`
  std::vector<std::uint8_t> text_bytes;
  std::int64_t length_micros = 0;  // where the longest track read ends
  std::uint16_t format = 0;
  std::uint16_t track_count = 0;  // as the header says
  std::uint16_t division = 0;
  // One tempo map for the whole song over a metrical division (formats 0 and 1): ticks are
  // song-wide and `tempo` holds the tempo changes.
  bool metrical = false;

  std::span<const std::uint8_t> Sysex(const SongEvent& event) const {
    const SysexSpan& span = sysex[event.value];
    return std::span<const std::uint8_t>(sysex_bytes).subspan(span.offset, span.size);
  }
  std::span<const std::uint8_t> Text(const SongText& text) const {
    return std::span<const std::uint8_t>(text_bytes).subspan(text.offset, text.size);
  }
  std::int64_t LengthMs() const { return length_micros / 1000; }
};

enum class SongReadResult {
  kRead,             // whatever the tracks held up to the first fault is in the song
  kNotMidi,          // the file does not begin with "MThd"
  kHeaderTruncated,  // the file ends inside the header chunk
};

enum class SongDetail {
  kEvents,      // everything
  kLengthOnly,  // the header fields, the tempo map and the length, in a fraction of the time
  kHeaderOnly,  // the header fields: whether the file is a song at all
};

SongReadResult BuildSongEvents(std::span<const std::uint8_t> file, SongEvents& song,
                               SongDetail detail = SongDetail::kEvents);

}  // namespace tessivo
