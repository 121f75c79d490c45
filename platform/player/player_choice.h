#pragma once
// The user's choice of where songs play, kept in the user's configuration folder apart from
// the window's own settings file: read by the player and by the renderer, which uses the same
// SoundFont. Qt Core only.

#include <QString>

#include <string>

namespace tessivo {

struct PlayerChoice {
  enum class Device { kSynth, kAlsa };
  Device device = Device::kSynth;
  std::string alsa_port;  // "client:port"
  std::string soundfont;  // empty: found without configuration
  friend bool operator==(const PlayerChoice&, const PlayerChoice&) = default;
};

// $XDG_CONFIG_HOME/tessivo/player.conf.
QString PlayerChoicePath();
PlayerChoice ReadPlayerChoice(const QString& path);
// False when the file cannot be written; the choice then holds for this run only.
bool WritePlayerChoice(const QString& path, const PlayerChoice& choice);

}  // namespace tessivo
