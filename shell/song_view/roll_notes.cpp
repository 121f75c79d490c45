/*
 * Pairs note-ons with their ends in one pass over the events, then settles which channels are
 * drums and sorts the notes into groups by length. The order matters: drum hits lose their length
 * before the groups are sized and filled, and the drum channels are known only once the last bank
 * select has been read. ProgramAt searches the program changes gathered in the same pass.
 */
#include "roll_notes.h"

#include <algorithm>
#include <limits>

namespace tessivo {
namespace {

// Marks a key with no open note; Build stops adding notes before an index could equal it.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// The bank selects that choose a drum kit on any channel, as the channel rows take them.
constexpr std::uint8_t kDrumBankMsbs[] = {126, 127};

}  // namespace

RollNotes RollNotes::Build(const SongEvents& song) {
  RollNotes roll;
  roll.length_ = song.length_micros;

  // Notes in order of start, each ended once its end is known.
  std::vector<RollNote> notes;
  // For each channel and key, the index in `notes` of the note still sounding. An index stays
  // valid when the vector grows, where a pointer would not.
  std::array<std::array<std::uint32_t, midi::kKeyCount>, midi::kChannelCount> open;
  for (auto& channel : open) channel.fill(kNone);
  std::array<std::uint8_t, midi::kChannelCount> bank_msb{}, bank_lsb{};
  const auto close = [&](int channel, int key, std::int64_t at) {
    std::uint32_t& index = open[channel][key];
    if (index == kNone) return;
    notes[index].end = at;
    index = kNone;
  };

  for (const SongEvent& event : song.events) {
    if (event.kind != SongEventKind::kChannel) continue;
    const int channel = event.Status() & 0x0F;
    const int key = event.Data1() & 0x7F;
    switch (event.Status() >> 4) {
      case 0x9:
        // Closing first ends a restruck key's earlier note here, and lets a note-on of velocity 0
        // act as a note-off.
        close(channel, key, event.micros);
        if (event.Data2() == 0) break;
        if (notes.size() >= kNone) break;  // past four thousand million notes: not drawn
        open[channel][key] = static_cast<std::uint32_t>(notes.size());
        // The song's length stands as the end until a close replaces it, so a note never released
        // lasts to the end of the song.
        notes.push_back({event.micros, song.length_micros, static_cast<std::uint8_t>(key),
                         static_cast<std::uint8_t>(channel), event.Data2()});
        break;
      case 0x8:
        close(channel, key, event.micros);
        break;
      case 0xB:
        if (event.Data1() == midi::cc::kBankMsb) bank_msb[channel] = event.Data2();
        if (event.Data1() == midi::cc::kBankLsb) bank_lsb[channel] = event.Data2();
        if (event.Data1() == midi::cc::kAllSoundOff || event.Data1() == midi::cc::kAllNotesOff) {
          for (int k = 0; k < midi::kKeyCount; ++k) close(channel, k, event.micros);
        }
        break;
      case 0xC: {
        const ProgramMark mark{event.micros, static_cast<std::uint8_t>(channel), event.Data1()};
        roll.programs_.push_back(mark);
        roll.channel_programs_[channel].push_back(mark);
        break;
      }
      default:
        break;
    }
  }

  roll.drums_ = ChannelSet{1} << midi::kDrumChannel;
  for (int channel = 0; channel < midi::kChannelCount; ++channel) {
    // Both halves of the bank count: MSB 127 with LSB 0 makes a drum channel, MSB 127 with LSB 1
    // does not.
    const bool drum_bank = bank_lsb[channel] == 0 && (bank_msb[channel] == kDrumBankMsbs[0] ||
                                                      bank_msb[channel] == kDrumBankMsbs[1]);
    if (drum_bank) roll.drums_ |= static_cast<ChannelSet>(1u << channel);
  }

  std::array<std::size_t, kLengthGroups> sizes{};
  const auto group_of = [](std::int64_t length) {
    // The first group whose limit holds the length: 250,000 goes to group 0, 600,000 to group 2
    // (up to 1,000,000). ForEachIn looks back only by that limit, so a note put in too low a group
    // could be missed.
    int group = 0;
    while (group + 1 < kLengthGroups && length > GroupLongest(group)) ++group;
    return group;
  };
  for (RollNote& note : notes) {
    if (roll.drums_ >> note.channel & 1) note.end = note.start;
    ++sizes[group_of(note.end - note.start)];
    roll.with_notes_ |= static_cast<ChannelSet>(1u << note.channel);
    if (roll.low_key_ < 0 || note.key < roll.low_key_) roll.low_key_ = note.key;
    roll.high_key_ = std::max<int>(roll.high_key_, note.key);
  }
  for (int group = 0; group < kLengthGroups; ++group) roll.groups_[group].reserve(sizes[group]);
  // Filled in the order of `notes`, which keeps each group sorted by start for the binary search
  // in ForEachIn.
  for (const RollNote& note : notes) roll.groups_[group_of(note.end - note.start)].push_back(note);
  roll.count_ = notes.size();
  return roll;
}

int RollNotes::ProgramAt(int channel, std::int64_t micros) const {
  if (channel < 0 || channel >= midi::kChannelCount) return kNoProgramKnown;
  const std::vector<ProgramMark>& marks = channel_programs_[channel];
  // Finds the first change after `micros`, so the one before it applies: a change exactly at
  // `micros` already counts, and of several at one time the last wins.
  const auto after = std::upper_bound(
      marks.begin(), marks.end(), micros,
      [](std::int64_t time, const ProgramMark& mark) { return time < mark.micros; });
  return after == marks.begin() ? kNoProgramKnown : std::prev(after)->program;
}

}  // namespace tessivo
