#pragma once
// The notes of a song as a piano roll draws them: each note's start and end on the song's
// clock, its key, channel and velocity; the program changes; which channels are drums. Built
// once per song, then asked for what lies in a stretch of time without walking the whole song.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "midi_rules.h"
#include "song_events.h"
#include "transport.h"

namespace tessivo {

struct RollNote {
  std::int64_t start = 0;  // song time in microseconds
  std::int64_t end = 0;    // a drum hit ends where it starts: only its start is drawn
  std::uint8_t key = 0;
  std::uint8_t channel = 0;
  std::uint8_t velocity = 0;
};

struct ProgramMark {
  std::int64_t micros = 0;
  std::uint8_t channel = 0;
  std::uint8_t program = 0;
};

inline constexpr int kNoProgramKnown = -1;

class RollNotes {
 public:
  // A note-on ends at its note-off, at the next note-on of the same key and channel (a
  // restrike), at "all notes off" or "all sound off" on its channel, or with the song. The
  // drum channel, and a channel whose last bank select asks for a drum kit, are drums.
  static RollNotes Build(const SongEvents& song);

  std::size_t Count() const { return count_; }
  std::int64_t LengthMicros() const { return length_; }
  ChannelSet Drums() const { return drums_; }
  ChannelSet ChannelsWithNotes() const { return with_notes_; }
  // The lowest and highest key that sounds; both -1 without notes.
  int LowKey() const { return low_key_; }
  int HighKey() const { return high_key_; }
  const std::vector<ProgramMark>& Programs() const { return programs_; }
  // The program a channel plays at a song time, or kNoProgramKnown.
  int ProgramAt(int channel, std::int64_t micros) const;

  // Calls visit(note) for every note that sounds at some moment of [from, to] (a drum hit:
  // whose start lies there). The work is that of the notes found and a few searches.
  template <class Visit>
  void ForEachIn(std::int64_t from, std::int64_t to, Visit&& visit) const;

 private:
  // Notes kept in groups by length, each group in order of start: a search from a group's
  // longest possible start finds every note of it that reaches into a stretch.
  static constexpr int kLengthGroups = 40;
  static constexpr std::int64_t kShortestGroupMicros = 250'000;
  static constexpr std::int64_t GroupLongest(int group) { return kShortestGroupMicros << group; }

  std::array<std::vector<RollNote>, kLengthGroups> groups_;
  std::array<std::vector<ProgramMark>, midi::kChannelCount> channel_programs_;
  std::vector<ProgramMark> programs_;
  std::size_t count_ = 0;
  std::int64_t length_ = 0;
  ChannelSet drums_ = 0;
  ChannelSet with_notes_ = 0;
  int low_key_ = -1;
  int high_key_ = -1;
};

template <class Visit>
void RollNotes::ForEachIn(std::int64_t from, std::int64_t to, Visit&& visit) const {
  for (int group = 0; group < kLengthGroups; ++group) {
    const std::vector<RollNote>& notes = groups_[group];
    if (notes.empty()) continue;
    const std::int64_t earliest = from - GroupLongest(group);
    std::size_t low = 0, high = notes.size();
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (notes[middle].start < earliest) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    for (std::size_t i = low; i < notes.size() && notes[i].start <= to; ++i) {
      if (notes[i].end >= from) visit(notes[i]);
    }
  }
}

}  // namespace tessivo
