#pragma once
// The user's choice of where songs play, kept in the user's configuration folder apart from
// the window's own settings file: read by the player and by the renderer, which uses the same
// SoundFonts, effects, gain and polyphony. Qt Core only.

#include <QString>

#include <string>
#include <vector>

#include "player_config.h"
#include "synth_effects.h"

namespace tessivo {

// How far the built-in synthesizer renders ahead of the ears, unless the user says otherwise.
inline constexpr int kDefaultAudioBufferMs = 180;

struct PlayerChoice {
  enum class Device { kSynth, kAlsa };
  Device device = Device::kSynth;
  std::string alsa_port;  // "client:port"
  // The built-in synthesizer's SoundFont stack, top first; empty: the default stack.
  std::vector<std::string> soundfonts;
  SynthEffects effects{};
  int audio_buffer_ms = kDefaultAudioBufferMs;
  friend bool operator==(const PlayerChoice&, const PlayerChoice&) = default;
};

// The choice is kept in player.conf (player_config.h), beside the player's other keys.
inline QString PlayerChoicePath() {
  return PlayerConfigFilePath();
}
inline constexpr qint64 kPlayerChoiceMaxBytes = kPlayerConfigMaxBytes;

// The choice in the file; the defaults when it is missing, larger than kPlayerChoiceMaxBytes
// or not a regular file (a pipe in its place is never waited on). A value out of its range is
// taken at the nearest end of it; one that is no value of its kind is the default. Without a
// stack in the file, the one SoundFont chosen by an older player is the stack.
PlayerChoice ReadPlayerChoice(const QString& path);
// Sets the choice's keys and keeps every other key of the file. False when it cannot be
// written; the choice then holds for this run only.
bool WritePlayerChoice(const QString& path, const PlayerChoice& choice);

}  // namespace tessivo
