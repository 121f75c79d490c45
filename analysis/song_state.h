#pragma once
// The loaded song and everything the analysis learns about it: one module-level
// record, every table fixed in size for the whole run.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "midi_rules.h"

namespace tessivo {

inline constexpr std::int32_t kMidiFileBufferSize = 6'291'456;  // 6 MiB; files must be smaller
inline constexpr std::int32_t kEventRecordSize = 65'536;
inline constexpr std::int32_t kSegmentTableSize = 65'536;  // segments plus the sentinel after them
inline constexpr std::int32_t kMaxSegments = kSegmentTableSize - 1;
inline constexpr std::int32_t kSegmentSentinel = 3'600'000;  // above any song position in seconds
inline constexpr std::int32_t kTextLineSize = 65'536;
inline constexpr std::int32_t kTextLineWidth =
    80;  // a line goes to ListBox1 once it holds this many
using midi::kChannelCount;
inline constexpr std::uint8_t kNoProgram = 0xFF;

// SongStandard codes.
enum StandardCode : std::int32_t {
  kStandardGm = 0,
  kStandardGs = 1,
  kStandardXg = 2,
  kStandardTg300b = 3,
  kStandardXgVl = 4,
  kStandardGm2 = 5,
};

// AnalysisError codes.
enum AnalysisErrorCode : std::int32_t {
  kNoError = 0,
  kErrorTrackTooShort = 43,    // fewer than 8 bytes left where a track chunk is expected
  kErrorTrackNotFound = 44,    // the search for "MTrk" ran out of file
  kErrorNotMidi = 46,          // the file does not begin with "MThd"
  kErrorHeaderTruncated = 47,  // the file ends inside the header chunk
  kErrorNoSongBuffer = 48,
};

// Gives back what AllocateMidiFileBuffer took.
struct FreeMidiFileBytes {
  void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

// The reset message that set SongStandard to 1, 2 or 3 last, in file order.
struct StandardReset {
  std::int32_t code = kStandardGm;  // kStandardGm: the song holds none
  std::int32_t track = 0;           // the track that holds it, from 0 in file order
  std::uint64_t tick = 0;           // within that track
  std::int64_t ms = 0;              // on the song's clock
  std::uint8_t device = 0;          // the message's device number (GS and XG)
};

// The channel whose row set SongStandard to 4 or 5 last, and its bank then.
struct StandardBank {
  std::int32_t channel = -1;  // -1: none since the song was analysed
  std::uint8_t msb = 0;
  std::uint8_t lsb = 0;
};

struct SongState {
  // The song in memory. Bytes past SongSize are zero.
  std::unique_ptr<std::uint8_t[], FreeMidiFileBytes> MidiFileBuffer;
  std::int32_t SongSize = 0;
  std::int32_t ReadPos = 0;

  // Reader state.
  std::uint16_t Format = 0;
  std::uint16_t TrackCount = 0;
  std::uint16_t Division = 0;
  std::uint8_t RunningStatus = 0;
  std::uint32_t DeltaTicks = 0;
  std::array<std::uint8_t, kEventRecordSize> EventRecord{};
  std::uint16_t EventLength = 0;      // 16 bits wide: a record of exactly 65,536 bytes reads 0
  std::int32_t EventRecordDirty = 0;  // bytes of EventRecord that may be non-zero

  // Timing: the track's position in ticks; seconds come from the song's tempo map.
  std::uint64_t TrackTicks = 0;
  std::int64_t SongLengthMs = 0;  // time of the latest event of any track read

  // Program segments: SegmentStarts[0..SegmentCount-1] rise strictly, then the sentinel.
  std::array<std::int32_t, kSegmentTableSize> SegmentStarts{};
  std::int32_t SegmentCount = 0;
  std::array<std::array<std::uint8_t, kSegmentTableSize>, kChannelCount> ProgramTimeline{};
  std::int32_t CurrentSegment = 0;

  // Channel facts.
  std::array<std::uint8_t, kChannelCount> ChannelUsed{};
  std::array<std::uint8_t, kChannelCount> BankMsb{};
  std::array<std::uint8_t, kChannelCount> BankLsb{};
  std::array<std::int32_t, kChannelCount> ActiveNotes{};
  std::array<std::int32_t, kChannelCount> PeakNotes{};
  std::int32_t MaxPoly = 0;

  // Text gathered for the next line of ListBox1 (raw bytes, NUL-terminated).
  std::array<char, kTextLineSize> TextLine{};
  std::int32_t TextLineLength = 0;

  // Outcome.
  std::int32_t SongStandard = kStandardGm;
  std::int32_t AnalysisError = kNoError;

  // What decided SongStandard, kept to explain it: the pass writes the reset, the channel
  // rows the bank.
  StandardReset DecidingReset;
  StandardBank DecidingBank;
};

// The one song of the program.
extern SongState Song;

// BankKey of a channel: BankMsb x 128 + BankLsb.
inline std::int32_t BankKey(int channel) {
  return Song.BankMsb[channel] * 128 + Song.BankLsb[channel];
}

// Start-up state of the tables: every program unknown, every segment start 0.
void ClearSegmentTables();

// The start-up state past what the loaded song wrote (its SegmentCount segments, or segment 0
// alone, and the sentinel after their starts); with no song loaded, past segment 0. With
// ClearSongSegments before it, the same as ClearSegmentTables in two steps: the window readies
// the few entries read before its first paint, and fills the rest (1.25 MB, a millisecond of
// fresh pages) once it has been painted.
void ClearSegmentTablesPastSong();

// Readies the tables for the next song, clearing only what the last one wrote: its
// SegmentCount segments, or segment 0 alone (shown when a song has none), back to every
// program unknown, and their starts and sentinel back to 0. The analysis writes every
// segment its song has, so after LoadSong those are right whatever the tables held; past
// them the tables keep what ClearSegmentTables wrote, or stay untouched zero pages in a
// program that never called it.
void ClearSongSegments();

// Allocates MidiFileBuffer, zero-filled; false when the memory is not there. Pages the
// system has not handed out before are zero already and stay untouched until a song is read
// into them.
bool AllocateMidiFileBuffer();
void FreeMidiFileBuffer();

}  // namespace tessivo
