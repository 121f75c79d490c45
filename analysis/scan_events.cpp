#include <algorithm>
#include <cstring>
#include <type_traits>

#include "analysis.h"
#include "event_decoder.h"
#include "midi_rules.h"
#include "smf_reader.h"
#include "song_clock.h"
#include "song_state.h"
#include "sorted_runs.h"
#include "standard_evidence.h"
#include "window_parts.h"

namespace tessivo {
namespace {

// Every event takes at least this many file bytes (delta and data under running status;
// delta, FF 51 03 and three tempo bytes), so tables sized from the file limit never fill.
constexpr std::int32_t kMaxProgramChanges = kMidiFileBufferSize / 2;
constexpr std::int32_t kMaxTempoChanges = kMidiFileBufferSize / 7;
constexpr std::int32_t kMaxTracks = 65'536;  // TrackCount is 16 bits wide
constexpr int kMaxTextLength = 254;          // longer text events add only the separator

// Program changes are kept by tick while the tracks are read, and placed on the song's
// clock once every tempo event is known: tempo events apply song-wide whichever track
// holds them.
struct ProgramChanges {
  std::array<std::uint64_t, kMaxProgramChanges> tick;  // replaced by the second once known
  std::array<std::uint8_t, kMaxProgramChanges> channel;
  std::array<std::uint8_t, kMaxProgramChanges> program;
  std::int32_t count;
};

struct TrackSpan {
  std::uint64_t end_tick;
  std::int32_t tempo_end;    // tempo changes read up to the end of this track
  std::int32_t program_end;  // program changes read up to the end of this track
};

// Every entry is written before it is read, and ScanEvents sets the counts; nothing beyond
// the counts of the song being read is ever touched.
struct ScanTables {
  ProgramChanges programs;
  std::array<TempoChange, kMaxTempoChanges> tempo;
  std::array<TempoChange, kMaxTempoChanges> tempo_scratch;
  std::int32_t tempo_count;
  std::array<std::uint32_t, kMaxProgramChanges> seconds;
  std::array<std::uint32_t, kMaxProgramChanges> seconds_scratch;
  std::array<TrackSpan, kMaxTracks> tracks;
  std::int32_t track_count;
  // Which (channel, segment) entries a program change set, as opposed to carried over.
  std::array<std::array<bool, kSegmentTableSize>, kChannelCount> set_here;
};

// Over 100 MB, so no code may run to construct it: a trivial type in static storage is only
// zero-filled, by pages the system maps on first use, and costs nothing at start-up.
static_assert(std::is_trivially_default_constructible_v<ScanTables> &&
              std::is_trivially_destructible_v<ScanTables>);
ScanTables tables;

void AddText(const std::uint8_t* record) {
  // The length is a variable-length quantity from record byte 2 on; the data follow it.
  std::int32_t at = 2;
  std::uint32_t length = 0;
  std::uint8_t byte = 0x80;
  while ((byte & 0x80) && at < kEventRecordSize) {
    byte = record[at++];
    length = length * 128 + (byte & 0x7F);
  }
  auto append = [](char c) {
    Song.TextLine[Song.TextLineLength++] = c;
    if (Song.TextLineLength == kTextLineWidth) {
      if (Window.ListBox1) {
        Window.ListBox1->Add(std::string_view(Song.TextLine.data(), kTextLineWidth));
      }
      std::memset(Song.TextLine.data(), 0, kTextLineWidth);
      Song.TextLineLength = 0;
    }
  };
  if (length >= 1 && length <= kMaxTextLength) {
    // A zero byte inside the text ends it there.
    for (std::uint32_t i = 0; i < length && record[at + i] != 0; ++i) {
      append(static_cast<char>(record[at + i]));
    }
  }
  append(' ');
  append(' ');
}

bool Matches(const std::uint8_t* record, std::span<const int> pattern) {
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] != kAnyByte && record[at] != pattern[at]) return false;
  }
  return true;
}

// The last reset in file order decides; it is kept with its place to explain the standard.
void TakeReset(const std::uint8_t* record, std::uint64_t tick) {
  for (const ResetPattern& pattern : kResetPatterns) {
    if (!Matches(record, pattern.record)) continue;
    Song.SongStandard = pattern.code;
    Song.DecidingReset = {.code = pattern.code,
                          .track = tables.track_count - 1,
                          .tick = tick,
                          .device = record[kResetDeviceByte]};
    return;
  }
}

// The note counts of the track being read, kept out of the song state while it is read:
// every note event touches them.
struct TrackNotes {
  std::array<std::int32_t, kChannelCount> active{};
  std::array<std::int32_t, kChannelCount> peak{};
  std::array<std::uint8_t, kChannelCount> used{};
};

// A channel message: its status and data bytes (the second is 0 for one-byte messages).
[[gnu::always_inline]] inline void HandleChannelMessage(std::uint8_t status, std::uint8_t data1,
                                                        std::uint8_t data2, std::uint64_t tick,
                                                        TrackNotes& notes) {
  const int channel = status & 0x0F;
  switch (status >> 4) {
    case 0x8:
      notes.used[channel] = 1;
      if (notes.active[channel] > 0) --notes.active[channel];
      break;
    case 0x9:
      notes.used[channel] = 1;
      if (data2 == 0) {
        if (notes.active[channel] > 0) --notes.active[channel];
      } else {
        notes.peak[channel] = std::max(notes.peak[channel], ++notes.active[channel]);
      }
      break;
    case 0xC: {
      ProgramChanges& programs = tables.programs;
      if (programs.count < kMaxProgramChanges) {
        programs.tick[programs.count] = tick;
        programs.channel[programs.count] = static_cast<std::uint8_t>(channel);
        programs.program[programs.count] = data1;
        ++programs.count;
      }
      break;
    }
    case 0xB:
      if (data1 == midi::cc::kBankLsb) {
        Song.BankLsb[channel] = data2;
      } else if (data1 == midi::cc::kBankMsb) {
        Song.BankMsb[channel] = data2;
      } else if (data1 == midi::cc::kAllSoundOff || data1 == midi::cc::kAllNotesOff) {
        notes.active[channel] = std::max(0, notes.active[channel] - 128);
      }
      break;
    default:
      break;
  }
}

void HandleEvent(const std::uint8_t* record, std::uint64_t tick, TrackNotes& notes) {
  const std::uint8_t status = record[0];

  if (status == midi::kMeta) {
    const std::uint8_t type = record[1];
    if (type == midi::meta::kTempo && record[2] == midi::meta::kTempoLength) {
      if (Song.Division != 0 && tables.tempo_count < kMaxTempoChanges) {
        tables.tempo[tables.tempo_count++] = {
            tick, static_cast<std::uint32_t>(record[3] << 16 | record[4] << 8 | record[5])};
      }
    } else if (type >= midi::meta::kFirstText && type <= midi::meta::kLastText) {
      AddText(record);
    }
    return;
  }
  if (status == 0xF0) {
    TakeReset(record, tick);
    return;
  }
  HandleChannelMessage(status, record[1], record[2], tick, notes);
}

bool TempoLess(const TempoChange& a, const TempoChange& b) {
  return a.tick < b.tick;
}

// The tempo map that holds for the tracks [first, last): the whole song's, or in format 2
// the track's own.
std::span<TempoChange> TempoMapOf(std::int32_t first_track, std::int32_t last_track) {
  const std::int32_t begin = first_track == 0 ? 0 : tables.tracks[first_track - 1].tempo_end;
  const std::int32_t end = last_track == 0 ? 0 : tables.tracks[last_track - 1].tempo_end;
  const std::span<TempoChange> changes(tables.tempo.data() + begin, end - begin);
  const std::span<TempoChange> scratch(tables.tempo_scratch.data() + begin, end - begin);
  std::span<TempoChange> sorted = SortRuns(changes, scratch, TempoLess);
  PrepareTempoMap(sorted);
  return sorted;
}

// Turns the ticks of the program changes and track ends of tracks [first, last) into
// seconds and milliseconds on one clock.
void PlaceOnClock(std::int32_t first_track, std::int32_t last_track) {
  SongClock clock(Song.Division, TempoMapOf(first_track, last_track));
  ProgramChanges& programs = tables.programs;
  for (std::int32_t track = first_track; track < last_track; ++track) {
    const std::int32_t begin = track == 0 ? 0 : tables.tracks[track - 1].program_end;
    for (std::int32_t i = begin; i < tables.tracks[track].program_end; ++i) {
      programs.tick[i] = static_cast<std::uint64_t>(clock.Seconds(programs.tick[i]));
    }
    Song.SongLengthMs =
        std::max(Song.SongLengthMs, clock.Milliseconds(tables.tracks[track].end_tick));
  }
  StandardReset& reset = Song.DecidingReset;
  if (reset.code != kStandardGm && reset.track >= first_track && reset.track < last_track) {
    reset.ms = clock.Milliseconds(reset.tick);
  }
}

// Opens a segment at every whole second in which some channel changes program, and gives
// each channel, in each segment, the program of its latest change at or before the start.
void BuildSegments() {
  const ProgramChanges& programs = tables.programs;
  std::int32_t distinct = 0;
  for (std::int32_t i = 0; i < programs.count; ++i) {
    const std::uint64_t second = programs.tick[i];
    if (second >= static_cast<std::uint64_t>(kSegmentSentinel)) continue;  // beyond any position
    if (distinct == 0 || tables.seconds[distinct - 1] != second) {
      tables.seconds[distinct++] = static_cast<std::uint32_t>(second);
    }
  }
  std::span<std::uint32_t> sorted =
      SortRuns(std::span(tables.seconds.data(), distinct),
               std::span(tables.seconds_scratch.data(), distinct), std::less<>());
  const auto unique_end = std::unique(sorted.begin(), sorted.end());
  // The earliest seconds win when a song has more change points than segments.
  const std::int32_t count = static_cast<std::int32_t>(
      std::min<std::ptrdiff_t>(unique_end - sorted.begin(), kMaxSegments));
  for (std::int32_t k = 0; k < count; ++k)
    Song.SegmentStarts[k] = static_cast<std::int32_t>(sorted[k]);
  Song.SegmentCount = count;
  if (count == 0) return;
  Song.SegmentStarts[count] = kSegmentSentinel;

  for (auto& channel : tables.set_here) std::fill_n(channel.begin(), count, false);
  const auto starts_begin = Song.SegmentStarts.begin();
  const auto starts_end = starts_begin + count;
  std::int32_t k = 0;
  for (std::int32_t i = 0; i < programs.count; ++i) {
    const std::uint64_t second = programs.tick[i];
    // Within a track the seconds rise, so the segment moves forward; a search only when not.
    if (second < static_cast<std::uint64_t>(Song.SegmentStarts[k])) {
      k = static_cast<std::int32_t>(std::lower_bound(starts_begin, starts_end, second) -
                                    starts_begin);
    }
    while (k < count && static_cast<std::uint64_t>(Song.SegmentStarts[k]) < second) ++k;
    if (k == count || static_cast<std::uint64_t>(Song.SegmentStarts[k]) != second) {
      k = std::min(k, count - 1);
      continue;  // a second that did not get a segment
    }
    // In file order, so of several changes in one second the last one holds.
    Song.ProgramTimeline[programs.channel[i]][k] = programs.program[i];
    tables.set_here[programs.channel[i]][k] = true;
  }
  for (int channel = 0; channel < kChannelCount; ++channel) {
    auto& timeline = Song.ProgramTimeline[channel];
    std::uint8_t program = kNoProgram;
    for (std::int32_t segment = 0; segment < count; ++segment) {
      if (tables.set_here[channel][segment]) {
        program = timeline[segment];
      } else {
        timeline[segment] = program;
      }
    }
  }
}

// The count of the channel whose notes came last, held in registers: a run of notes on one
// channel then costs no memory round trip per note.
struct HotChannel {
  int channel = -1;
  std::int32_t active = 0;
  std::int32_t peak = 0;

  void Flush(TrackNotes& notes) {
    if (channel < 0) return;
    notes.active[channel] = active;
    notes.peak[channel] = peak;
    channel = -1;
  }
  void Take(int new_channel, TrackNotes& notes) {
    Flush(notes);
    channel = new_channel;
    active = notes.active[channel];
    peak = notes.peak[channel];
    notes.used[channel] = 1;
  }
  // Note on with a velocity adds a sounding note; note off and velocity 0 take one away.
  [[gnu::always_inline]] void Count(bool sounds) {
    active = std::max(active + (sounds ? 1 : -1), 0);
    peak = std::max(peak, active);
  }
};

// Notes with one-byte deltas under the running status, on the hot channel: as the first case
// of TakeShortRoad, one after another.
[[gnu::always_inline]] inline void TakeNoteRun(EventCursor& cursor, std::uint64_t& ticks,
                                               HotChannel& hot) {
  const std::uint8_t running = cursor.running_status;
  const int kind = running >> 4;
  if ((kind != 0x8 && kind != 0x9) || (running & 0x0F) != hot.channel) return;
  const std::uint8_t* bytes = cursor.buffer;
  const std::int32_t last = cursor.size - 4;  // the short road's bound: four bytes left
  std::int32_t pos = cursor.pos;
  std::uint64_t at = ticks;
  std::int32_t active = hot.active;
  std::int32_t peak = hot.peak;
  if (kind == 0x9) {
    while (pos <= last && bytes[pos] < 0x80 && bytes[pos + 1] < 0x80) {
      at += bytes[pos];
      // One more or one fewer, never below none: arithmetic rather than a branch on the
      // velocity, which songs alternate unpredictably.
      active = std::max(active + (bytes[pos + 2] != 0 ? 1 : -1), 0);
      peak = std::max(peak, active);
      pos += 3;
    }
  } else {
    while (pos <= last && bytes[pos] < 0x80 && bytes[pos + 1] < 0x80) {
      at += bytes[pos];
      active = std::max(active - 1, 0);
      pos += 3;
    }
  }
  cursor.pos = pos;
  ticks = at;
  hot.active = active;
  hot.peak = peak;
}

// The controllers the pass keeps anything of: the bank select pair and the two that silence
// every note.
constexpr std::array<bool, midi::kControllerCount> kKeptControllers = [] {
  std::array<bool, midi::kControllerCount> kept{};
  kept[midi::cc::kBankMsb] = kept[midi::cc::kBankLsb] = true;
  kept[midi::cc::kAllSoundOff] = kept[midi::cc::kAllNotesOff] = true;
  return kept;
}();

// Messages under the running status that change nothing the pass keeps, with one-byte
// deltas: pitch bends, aftertouch and controller streams (volume, expression, modulation...),
// skipped in a loop of their own, as TakeShortRoad would take them one by one.
[[gnu::always_inline]] inline void TakeQuietRun(EventCursor& cursor, std::uint64_t& ticks) {
  const int kind = cursor.running_status >> 4;
  if (kind != 0xA && kind != 0xB && kind != 0xD && kind != 0xE) return;
  const std::uint8_t* bytes = cursor.buffer;
  const std::int32_t last = cursor.size - 4;  // the short road's bound: four bytes left
  std::int32_t pos = cursor.pos;
  std::uint64_t at = ticks;
  if (kind == 0xB) {
    while (pos <= last && bytes[pos] < 0x80 && bytes[pos + 1] < 0x80 &&
           !kKeptControllers[bytes[pos + 1]]) {
      at += bytes[pos];
      pos += 3;
    }
  } else {
    const std::int32_t step = kind == 0xD ? 2 : 3;  // channel pressure has one data byte
    while (pos <= last && bytes[pos] < 0x80 && bytes[pos + 1] < 0x80) {
      at += bytes[pos];
      pos += step;
    }
  }
  cursor.pos = pos;
  ticks = at;
}

// Reads and handles one channel message with a one-byte delta, the common case, without
// the record; false (nothing consumed) for anything else.
[[gnu::always_inline]] inline bool TakeShortRoad(EventCursor& cursor, std::uint64_t& ticks,
                                                 TrackNotes& notes, HotChannel& hot) {
  const std::uint8_t* bytes = cursor.buffer;
  const std::int32_t pos = cursor.pos;
  if (pos + 4 > cursor.size || bytes[pos] >= 0x80) return false;
  // Commonest of all: another note on the running status's channel.
  const std::uint8_t running = cursor.running_status;
  if (bytes[pos + 1] < 0x80 && (running >> 4 == 0x8 || running >> 4 == 0x9) &&
      (running & 0x0F) == hot.channel) {
    hot.Count(running >> 4 == 0x9 && bytes[pos + 2] != 0);
    cursor.pos = pos + 3;
    ticks += bytes[pos];
    return true;
  }
  std::uint8_t status = running;
  std::int32_t data = pos + 1;
  if (bytes[data] >= 0x80) {
    status = bytes[data];
    ++data;
  }
  if (status < 0x80 || status >= 0xF0) return false;
  const int kind = status >> 4;
  const int channel = status & 0x0F;
  if (kind == 0x8 || kind == 0x9) {
    if (data + 2 > cursor.size) return false;
    if (channel != hot.channel) hot.Take(channel, notes);
    hot.Count(kind == 0x9 && bytes[data + 1] != 0);
    cursor.pos = data + 2;
  } else {
    const int data_bytes = kind == 0xC || kind == 0xD ? 1 : 2;
    if (data + data_bytes > cursor.size) return false;
    const std::uint8_t data1 = bytes[data];
    // Only the all-notes-off controllers touch a note count; controller streams, bends and
    // program changes between the notes leave the hot channel in its registers.
    if (kind == 0xB && (data1 == 120 || data1 == 123) && channel == hot.channel) {
      hot.Flush(notes);
    }
    HandleChannelMessage(status, data1, data_bytes == 2 ? bytes[data + 1] : 0,
                         ticks + bytes[pos], notes);
    cursor.pos = data + data_bytes;
  }
  cursor.running_status = status;
  ticks += bytes[pos];
  return true;
}

void ReadTracks() {
  for (std::uint16_t track = 0; track < Song.TrackCount; ++track) {
    Song.ActiveNotes.fill(0);
    Song.TrackTicks = 0;
    if (!FindTrackChunk()) return;
    TrackSpan& span = tables.tracks[tables.track_count++];
    EventCursor cursor{Song.MidiFileBuffer.get(), Song.ReadPos, Song.SongSize, 0};
    DecodedEvent event{.record = Song.EventRecord.data(), .dirty = Song.EventRecordDirty};
    std::uint64_t ticks = 0;
    TrackNotes notes;
    HotChannel hot;
    int result = kEventRead;
    while (true) {
      // Runs of notes under running status on the channel just counted, the bulk of a large
      // song, go in a loop of their own with everything in registers.
      TakeNoteRun(cursor, ticks, hot);
      TakeQuietRun(cursor, ticks);
      // Most events are channel messages with a one-byte delta: they take a short road that
      // needs no record. What they leave in the song state is the same; the record is only
      // read after the track, when it holds the end-of-track (or failing) event.
      if (TakeShortRoad(cursor, ticks, notes, hot)) continue;
      hot.Flush(notes);
      result = DecodeEvent(cursor, event);
      if (result == kReadFailed) break;
      ticks += event.delta;
      // A record of exactly 65,536 bytes has a 16-bit length of 0, which ends the track.
      if (result == kTrackDone || static_cast<std::uint16_t>(event.length) == 0) break;
      HandleEvent(event.record, ticks, notes);
    }
    span.end_tick = ticks;
    Song.ReadPos = cursor.pos;
    Song.RunningStatus = cursor.running_status;
    Song.DeltaTicks = event.delta;
    Song.EventLength = static_cast<std::uint16_t>(event.length);
    Song.EventRecordDirty = event.dirty;
    Song.TrackTicks = ticks;
    hot.Flush(notes);
    Song.ActiveNotes = notes.active;
    for (int channel = 0; channel < kChannelCount; ++channel) {
      Song.PeakNotes[channel] = std::max(Song.PeakNotes[channel], notes.peak[channel]);
      Song.ChannelUsed[channel] |= notes.used[channel];
    }
    span.tempo_end = tables.tempo_count;
    span.program_end = tables.programs.count;
    // An event cut off by the end of the file ends the pass; what was read still counts.
    if (result == kReadFailed) return;
  }
}

}  // namespace

void ScanEvents() {
  Song.EventLength = 0;
  Song.TrackCount = 0;
  Song.Format = 0;
  Song.Division = 0;
  Song.DeltaTicks = 0;
  Song.ChannelUsed.fill(0);
  Song.TrackTicks = 0;
  Song.SongLengthMs = 0;
  Song.BankMsb.fill(0);
  Song.BankLsb.fill(0);
  Song.MaxPoly = 0;
  Song.PeakNotes.fill(0);
  Song.DecidingReset = {};
  if (Window.ListBox1) Window.ListBox1->Clear();
  // Only the pass writes segment starts, up to the sentinel: clearing those is enough.
  std::fill_n(Song.SegmentStarts.begin(), std::min(Song.SegmentCount + 1, kSegmentTableSize), 0);
  Song.SegmentCount = 0;
  Song.CurrentSegment = 0;
  tables.programs.count = 0;
  tables.tempo_count = 0;
  tables.track_count = 0;

  if (!Song.MidiFileBuffer) {
    Song.AnalysisError = kErrorNoSongBuffer;
    return;
  }
  if (ReadHeaderChunk()) ReadTracks();

  if (Song.Format == 2) {
    for (std::int32_t track = 0; track < tables.track_count; ++track)
      PlaceOnClock(track, track + 1);
  } else {
    PlaceOnClock(0, tables.track_count);
  }
  BuildSegments();

  Song.MaxPoly = 0;
  for (std::int32_t peak : Song.PeakNotes) Song.MaxPoly += peak;
}

}  // namespace tessivo
