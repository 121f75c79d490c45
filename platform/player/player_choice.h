#pragma once
// The user's choice of where songs play, kept in the user's configuration folder apart from
// the window's own settings file: read by the player and by the renderer, which uses the same
// SoundFont. Qt Core only.

#include <QString>

#include <string>

#include "player_config.h"

namespace tessivo {

// How far the built-in synthesizer renders ahead of the ears, unless the user says otherwise.
inline constexpr int kDefaultAudioBufferMs = 180;

struct PlayerChoice {
  enum class Device { kSynth, kAlsa };
  Device device = Device::kSynth;
  std::string alsa_port;  // "client:port"
  std::string soundfont;  // empty: found without configuration
  int audio_buffer_ms = kDefaultAudioBufferMs;
  friend bool operator==(const PlayerChoice&, const PlayerChoice&) = default;
};

// The choice is kept in player.conf (player_config.h), beside the player's other keys.
inline QString PlayerChoicePath() {
  return PlayerConfigFilePath();
}
inline constexpr qint64 kPlayerChoiceMaxBytes = kPlayerConfigMaxBytes;

// The choice in the file; the defaults when it is missing, larger than kPlayerChoiceMaxBytes
// or not a regular file (a pipe in its place is never waited on).
PlayerChoice ReadPlayerChoice(const QString& path);
// Sets the choice's keys and keeps every other key of the file. False when it cannot be
// written; the choice then holds for this run only.
bool WritePlayerChoice(const QString& path, const PlayerChoice& choice);

}  // namespace tessivo
