#pragma once
// The notes an output was given and not released, each by the key the song plays and the key it
// sounds at after a transposition: a note released after the transposition changed is released
// where it sounds, and a change moves the notes held across it.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

#include "midi_rules.h"
#include "song_events.h"

namespace tessivo {

inline constexpr int kMaxTranspose = 24;  // semitones either way

class NoteLedger {
 public:
  // The message as it sounds with the channel's `shift` in semitones: a note-on moved by it, a
  // note-off or key pressure to where its note sounds. Nothing when the key falls outside 0-127.
  // Messages other than these come back as they are.
  std::optional<SongEvent> Sounded(const SongEvent& event, int shift) const;
  // The output took `sounded`, made by Sounded from `event`.
  void Given(const SongEvent& event, const SongEvent& sounded);

  // Note-offs at `micros` for every note given and not released; then nothing is held.
  void ReleaseAll(std::int64_t micros, std::vector<SongEvent>& out);
  // Likewise for one channel.
  void ReleaseChannel(int channel, std::int64_t micros, std::vector<SongEvent>& out);
  // Every held note of the channels in `channels` (bit n for channel n) that sounds other than at
  // `shift` is released and struck again at it, at `micros`; one moved out of range only ends.
  void Restrike(std::uint16_t channels, int shift, std::int64_t micros,
                std::vector<SongEvent>& out);

 private:
  struct Held {
    std::uint8_t velocity = 0;  // 0: not held
    std::int8_t shift = 0;
  };

  std::array<std::array<Held, midi::kKeyCount>, midi::kChannelCount> held_{};  // by the song's key
  std::array<std::bitset<midi::kKeyCount>, midi::kChannelCount>
      sounding_;  // by the key that sounds
};

}  // namespace tessivo
