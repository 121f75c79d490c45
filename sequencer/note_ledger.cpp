/*
 * Transposes notes and remembers where each one sounds, so that its release finds it. Sounded
 * works out the moved message without changing anything; Given records it once the output has
 * taken it. The release methods and Restrike append the messages they make to `out` and update the
 * ledger at once, so those messages must reach the output without passing through Given.
 */
#include "note_ledger.h"

#include "midi_rules.h"

namespace tessivo {
namespace {

using midi::kChannelCount;
using midi::kKeyCount;

SongEvent Note(std::int64_t micros, int status, int key, int velocity) {
  return {micros, 0, static_cast<std::uint32_t>(status | key << 8 | velocity << 16),
          SongEventKind::kChannel};
}

// A note-on with velocity 0 is a release in MIDI. The event's kind is not checked here, so callers
// test IsNoteMessage first.
bool IsNoteOn(const SongEvent& event) {
  return midi::Kind(event.Status()) == midi::kNoteOn && event.Data2() > 0;
}

bool IsNoteMessage(const SongEvent& event) {
  const std::uint8_t kind = midi::Kind(event.Status());
  return event.kind == SongEventKind::kChannel &&
         (kind == midi::kNoteOff || kind == midi::kNoteOn || kind == midi::kKeyPressure);
}

}  // namespace

std::optional<SongEvent> NoteLedger::Sounded(const SongEvent& event, int shift) const {
  if (!IsNoteMessage(event)) return event;
  const int channel = midi::ChannelOf(event.Status());
  const int key = event.Data1();
  const Held& held = held_[channel][key];
  // A release, or pressure on a held note, goes where its note-on went.
  if (!IsNoteOn(event) && held.velocity != 0) shift = held.shift;
  const int moved = key + shift;
  if (moved < 0 || moved >= kKeyCount) return std::nullopt;
  SongEvent out = event;
  // Only the key byte changes: 0x643C90 moved by 2 becomes 0x643E90, key 60 to 62.
  out.value = (event.value & 0xFFFF00FFu) | static_cast<std::uint32_t>(moved) << 8;
  return out;
}

void NoteLedger::Given(const SongEvent& event, const SongEvent& sounded) {
  if (!IsNoteMessage(event) || midi::Kind(event.Status()) == midi::kKeyPressure) return;
  const int channel = midi::ChannelOf(event.Status());
  Held& held = held_[channel][event.Data1()];
  if (IsNoteOn(event)) {
    // held_ goes by the song's key, sounding_ by the moved one.
    held = {event.Data2(), static_cast<std::int8_t>(sounded.Data1() - event.Data1())};
    sounding_[channel].set(sounded.Data1());
  } else {
    held = {};
    sounding_[channel].reset(sounded.Data1());
  }
}

void NoteLedger::ReleaseChannel(int channel, std::int64_t micros, std::vector<SongEvent>& out) {
  for (int key = 0; key < kKeyCount; ++key) {
    if (sounding_[channel].test(key)) out.push_back(Note(micros, midi::kNoteOff | channel, key, 0));
  }
  sounding_[channel].reset();
  held_[channel] = {};
}

void NoteLedger::ReleaseAll(std::int64_t micros, std::vector<SongEvent>& out) {
  for (int channel = 0; channel < kChannelCount; ++channel) ReleaseChannel(channel, micros, out);
}

void NoteLedger::Restrike(std::uint16_t channels, int shift, std::int64_t micros,
                          std::vector<SongEvent>& out) {
  for (int channel = 0; channel < kChannelCount; ++channel) {
    if ((channels >> channel & 1) == 0) continue;
    auto& held = held_[channel];
    // Every release before any strike: a note struck where another is released keeps sounding.
    for (int key = 0; key < kKeyCount; ++key) {
      if (held[key].velocity == 0 || held[key].shift == shift) continue;
      const int old_key = key + held[key].shift;
      // Two held keys can share a sounding key, as 60 shifted by 2 and 62 unshifted do; it is
      // released once.
      if (sounding_[channel].test(old_key)) {
        out.push_back(Note(micros, midi::kNoteOff | channel, old_key, 0));
        sounding_[channel].reset(old_key);
      }
    }
    // The first loop left the held shifts alone, so the same test finds the same notes here.
    for (int key = 0; key < kKeyCount; ++key) {
      if (held[key].velocity == 0 || held[key].shift == shift) continue;
      const int new_key = key + shift;
      if (new_key < 0 || new_key >= kKeyCount) {
        // Already released above, so it is only forgotten: key 120 shifted by 12 would be 132.
        held[key] = {};
        continue;
      }
      out.push_back(Note(micros, midi::kNoteOn | channel, new_key, held[key].velocity));
      sounding_[channel].set(new_key);
      held[key].shift = static_cast<std::int8_t>(shift);
    }
  }
}

}  // namespace tessivo
