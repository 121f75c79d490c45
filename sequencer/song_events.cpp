#include "song_events.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "midi_rules.h"
#include "smf_format.h"
#include "song_clock.h"

namespace tessivo {
namespace {

// The analysis holds one event in a record of this size; a bigger event ends the file there.
constexpr std::size_t kEventRecordBytes = 65'536;
constexpr std::uint8_t kEndOfTrack = 0x2F;

enum class ReadOutcome { kEvent, kTrackDone, kFailed };

struct Track {
  std::size_t begin = 0, end = 0;              // its events in the song's list, in file order
  std::size_t texts_begin = 0, texts_end = 0;  // its texts, likewise
  std::vector<TempoChange> tempo;              // this track's own tempo events
  std::uint64_t end_tick = 0;                  // where reading the track stopped
};

class Reader {
 public:
  Reader(std::span<const std::uint8_t> file, SongEvents& song, bool keep_events)
      : file_(file), song_(song), keep_events_(keep_events) {}

  SongReadResult ReadHeader() {
    smf::Header header;
    switch (smf::ReadHeader(file_, 0, header)) {
      case smf::HeaderResult::kNotMidi:
        return SongReadResult::kNotMidi;
      case smf::HeaderResult::kTruncated:
        return SongReadResult::kHeaderTruncated;
      case smf::HeaderResult::kRead:
        break;
    }
    song_.format = header.format;
    song_.track_count = header.track_count;
    song_.division = header.division;
    pos_ = header.end;
    return SongReadResult::kRead;
  }

  bool FindTrackChunk() { return smf::FindTrack(file_, pos_) == smf::TrackSearch::kFound; }

  // Reads one track up to its end-of-track event; false when the file failed inside it.
  bool ReadTrack(Track& track, std::uint16_t index) {
    track.begin = track.end = song_.events.size();
    track.texts_begin = track.texts_end = song_.texts.size();
    track_index_ = index;
    const bool read = ReadEvents(track);
    track.end = song_.events.size();
    track.texts_end = song_.texts.size();
    return read;
  }

 private:
  bool ReadEvents(Track& track) {
    running_status_ = 0;
    pending_sysex_.clear();
    std::uint64_t tick = 0;
    for (;;) {
      const std::uint32_t delta = ReadVarLen();
      const ReadOutcome outcome = ReadEvent(tick + delta, track);
      if (outcome == ReadOutcome::kFailed) {
        track.end_tick = tick;
        return false;
      }
      tick += delta;
      if (outcome == ReadOutcome::kTrackDone) {
        track.end_tick = tick;
        return true;
      }
    }
  }

  bool Left(std::size_t count) const { return pos_ + count <= file_.size(); }

  // Seven bits a byte; a quantity cut off by the end of the file reads 0.
  std::uint32_t ReadVarLen() {
    std::uint32_t value = 0;
    for (;;) {
      if (!Left(1)) return 0;
      const std::uint8_t byte = file_[pos_++];
      value = value << 7 | (byte & 0x7F);
      if (!(byte & 0x80)) return value;
    }
  }

  // Reads a length as stored after a meta type or a sysex status; counts its bytes.
  bool ReadLength(std::uint32_t& length, std::size_t& stored) {
    length = 0;
    stored = 0;
    for (;;) {
      if (!Left(1)) return false;
      const std::uint8_t byte = file_[pos_++];
      ++stored;
      length = length << 7 | (byte & 0x7F);
      if (!(byte & 0x80)) return true;
    }
  }

  void Add(std::uint64_t tick, SongEventKind kind, std::uint32_t value) {
    if (keep_events_) song_.events.push_back({0, tick, value, kind});
  }

  ReadOutcome ReadChannel(std::uint8_t status, std::uint64_t tick) {
    const int count = smf::DataByteCount(status);
    if (!Left(count)) return ReadOutcome::kFailed;
    // Data bytes are taken as they come; the top bit is dropped so the output stays MIDI.
    std::uint32_t value = status;
    for (int i = 0; i < count; ++i) value |= std::uint32_t{file_[pos_++] & 0x7Fu} << (8 * (i + 1));
    if (status < 0xF0) Add(tick, SongEventKind::kChannel, value);
    return ReadOutcome::kEvent;
  }

  ReadOutcome ReadEvent(std::uint64_t tick, Track& track) {
    if (running_status_ != 0) {
      const int count = smf::DataByteCount(running_status_);
      if (!Left(count == 2 ? 2 : 1)) return ReadOutcome::kFailed;
      if (!(file_[pos_] & 0x80)) return ReadChannel(running_status_, tick);
    }
    running_status_ = 0;
    if (!Left(1)) return ReadOutcome::kFailed;
    const std::uint8_t status = file_[pos_++];
    if (status < 0x80) return ReadOutcome::kTrackDone;  // a data byte where a status belongs
    if (status == midi::kMeta) return ReadMeta(tick, track);
    if (status == 0xF0 || status == 0xF7) return ReadSysex(status, tick);
    if (smf::DataByteCount(status) > 0) {
      running_status_ = status;
      return ReadChannel(status, tick);
    }
    return ReadOutcome::kEvent;  // any other system status stands alone and is not sent
  }

  ReadOutcome ReadMeta(std::uint64_t tick, Track& track) {
    if (!Left(1)) return ReadOutcome::kFailed;
    const std::uint8_t type = file_[pos_++];
    const std::size_t length_at = pos_;
    std::uint32_t length = 0;
    std::size_t stored = 0;
    if (!ReadLength(length, stored)) return ReadOutcome::kFailed;
    const std::size_t record = 2 + stored + std::size_t{length};
    if (record > kEventRecordBytes || !Left(length)) return ReadOutcome::kFailed;
    const std::size_t data = pos_;
    pos_ += length;
    // A record of exactly the analysis's capacity reads as empty there, which ends the track.
    if (record == kEventRecordBytes) return ReadOutcome::kTrackDone;
    if (type == kEndOfTrack) return ReadOutcome::kTrackDone;
    if (type == midi::meta::kTempo && file_[length_at] == midi::meta::kTempoLength) {
      const std::uint32_t tempo =
          std::uint32_t{file_[data]} << 16 | std::uint32_t{file_[data + 1]} << 8 | file_[data + 2];
      track.tempo.push_back({tick, tempo});
    } else if (type >= midi::meta::kFirstText && type <= midi::meta::kLastText && keep_events_) {
      song_.texts.push_back({0, tick, static_cast<std::uint32_t>(song_.text_bytes.size()), length,
                             track_index_, static_cast<SongTextType>(type)});
      song_.text_bytes.insert(song_.text_bytes.end(), file_.begin() + data,
                              file_.begin() + data + length);
    }
    return ReadOutcome::kEvent;
  }

  // F0 starts a message, F7 carries its continuation (or, alone, an escape, which is not sent).
  ReadOutcome ReadSysex(std::uint8_t status, std::uint64_t tick) {
    std::uint32_t length = 0;
    std::size_t stored = 0;
    if (!ReadLength(length, stored)) return ReadOutcome::kFailed;
    const std::size_t record = 1 + stored + std::size_t{length};
    if (record > kEventRecordBytes || !Left(length)) return ReadOutcome::kFailed;
    const auto data = file_.subspan(pos_, length);
    pos_ += length;
    if (record == kEventRecordBytes) return ReadOutcome::kTrackDone;
    if (status == 0xF0) {
      pending_sysex_.assign({0xF0});
    } else if (pending_sysex_.empty()) {
      return ReadOutcome::kEvent;
    }
    pending_sysex_.insert(pending_sysex_.end(), data.begin(), data.end());
    if (!data.empty() && data.back() == 0xF7 && keep_events_) {
      const auto offset = static_cast<std::uint32_t>(song_.sysex_bytes.size());
      song_.sysex_bytes.insert(song_.sysex_bytes.end(), pending_sysex_.begin(),
                               pending_sysex_.end());
      song_.sysex.push_back({offset, static_cast<std::uint32_t>(pending_sysex_.size())});
      Add(tick, SongEventKind::kSysex, static_cast<std::uint32_t>(song_.sysex.size() - 1));
      pending_sysex_.clear();
    }
    return ReadOutcome::kEvent;
  }

  std::span<const std::uint8_t> file_;
  SongEvents& song_;
  const bool keep_events_;
  std::size_t pos_ = 0;
  std::uint16_t track_index_ = 0;
  std::uint8_t running_status_ = 0;
  std::vector<std::uint8_t> pending_sysex_;
};

// Of equal ticks the last tempo event in file order holds, so the sort must keep that order.
void SortTempoMap(std::vector<TempoChange>& tempo) {
  std::stable_sort(tempo.begin(), tempo.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
}

// Stable: the events stand track after track in file order, each track rising, so of equal
// keys the earlier track, then the earlier event, comes first. The tracks are the runs, merged
// in pairs until one is left; the first merge fills the scratch table as it goes, so no pass
// is spent clearing it.
template <class Less>
void SortTracks(std::vector<SongEvent>& events, const std::vector<Track>& tracks, Less less) {
  if (std::is_sorted(events.begin(), events.end(), less)) return;
  std::vector<std::size_t> starts;  // each run's first event, then the end
  for (const Track& track : tracks) {
    if (track.begin < track.end) starts.push_back(track.begin);
  }
  starts.push_back(events.size());
  std::vector<SongEvent> scratch;
  scratch.reserve(events.size());
  std::vector<SongEvent>* from = &events;
  std::vector<SongEvent>* to = &scratch;
  while (starts.size() > 2) {
    std::vector<std::size_t> merged_starts;
    for (std::size_t run = 0; run + 1 < starts.size(); run += 2) {
      const auto first = from->begin() + static_cast<std::ptrdiff_t>(starts[run]);
      const auto middle = from->begin() + static_cast<std::ptrdiff_t>(starts[run + 1]);
      const auto last = run + 2 < starts.size()
                            ? from->begin() + static_cast<std::ptrdiff_t>(starts[run + 2])
                            : middle;
      merged_starts.push_back(starts[run]);
      // std::merge takes from the first run on ties, which keeps file order.
      if (to->size() < events.size()) {
        std::merge(first, middle, middle, last, std::back_inserter(*to), less);
      } else {
        std::merge(first, middle, middle, last,
                   to->begin() + static_cast<std::ptrdiff_t>(starts[run]), less);
      }
    }
    merged_starts.push_back(events.size());
    starts.swap(merged_starts);
    std::swap(from, to);
  }
  if (from != &events) events.swap(scratch);
}

// Texts are few: a plain stable sort keeps the order of tracks, then of the file, at equal times.
void SortTexts(std::vector<SongText>& texts) {
  std::stable_sort(texts.begin(), texts.end(),
                   [](const SongText& a, const SongText& b) { return a.micros < b.micros; });
}

void TimeSongWide(const std::vector<Track>& tracks, SongEvents& song) {
  std::vector<TempoChange> tempo;
  std::uint64_t end_tick = 0;
  for (const Track& track : tracks) {
    tempo.insert(tempo.end(), track.tempo.begin(), track.tempo.end());
    end_tick = std::max(end_tick, track.end_tick);
  }
  SortTempoMap(tempo);
  PrepareTempoMap(tempo);
  SongClock clock(song.division, tempo);
  song.metrical = clock.UsesTempo();
  if (song.metrical) {
    song.tempo.reserve(tempo.size());
    for (const TempoChange& change : tempo) {
      song.tempo.push_back({clock.Microseconds(change.tick), change.tick, change.micros_per_quarter,
                            SongEventKind::kTempo});
    }
  }
  SortTracks(song.events, tracks,
             [](const SongEvent& a, const SongEvent& b) { return a.tick < b.tick; });
  // Chords and note changes share ticks: time each tick once.
  std::uint64_t tick = 0;
  std::int64_t micros = 0;
  for (SongEvent& event : song.events) {
    if (event.tick != tick || &event == song.events.data()) {
      tick = event.tick;
      micros = clock.Microseconds(tick);
    }
    event.micros = micros;
  }
  for (SongText& text : song.texts) text.micros = clock.Microseconds(text.tick);
  SortTexts(song.texts);
  song.length_micros = clock.Microseconds(end_tick);
}

// Format 2: each track keeps its own tempo; all of them start together.
void TimePerTrack(std::vector<Track>& tracks, SongEvents& song) {
  for (Track& track : tracks) {
    SortTempoMap(track.tempo);
    PrepareTempoMap(track.tempo);
    SongClock clock(song.division, track.tempo);
    for (std::size_t i = track.begin; i < track.end; ++i) {
      song.events[i].micros = clock.Microseconds(song.events[i].tick);
      song.events[i].tick = 0;
    }
    for (std::size_t i = track.texts_begin; i < track.texts_end; ++i) {
      song.texts[i].micros = clock.Microseconds(song.texts[i].tick);
      song.texts[i].tick = 0;
    }
    song.length_micros = std::max(song.length_micros, clock.Microseconds(track.end_tick));
  }
  SortTracks(song.events, tracks,
             [](const SongEvent& a, const SongEvent& b) { return a.micros < b.micros; });
  SortTexts(song.texts);
}

}  // namespace

SongReadResult BuildSongEvents(std::span<const std::uint8_t> file, SongEvents& song,
                               SongDetail detail) {
  song = SongEvents{};
  const bool keep_events = detail == SongDetail::kEvents;
  // An event under running status takes three bytes or more.
  if (keep_events) song.events.reserve(file.size() / 3);
  Reader reader(file, song, keep_events);
  const SongReadResult header = reader.ReadHeader();
  if (header != SongReadResult::kRead || detail == SongDetail::kHeaderOnly) return header;

  std::vector<Track> tracks;
  for (std::uint32_t i = 0; i < song.track_count; ++i) {
    if (!reader.FindTrackChunk()) break;
    Track& track = tracks.emplace_back();
    if (!reader.ReadTrack(track, static_cast<std::uint16_t>(i)))
      break;  // later tracks are not read, as in the analysis
  }
  if (song.format == 2) {
    TimePerTrack(tracks, song);
  } else {
    TimeSongWide(tracks, song);
  }
  return SongReadResult::kRead;
}

}  // namespace tessivo
