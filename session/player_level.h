#pragma once
// The player's output level as the keys set it: 0 to 200 % in steps of 10, and a mute that
// keeps the level. Kept in the player's configuration, apart from the window's settings file.

#include <QString>

namespace tessivo {

struct PlayerLevel {
  static constexpr int kStepPercent = 10;
  static constexpr int kMaxPercent = 200;

  int percent = 100;
  bool muted = false;

  // What the output plays at: 1.0 for 100 %.
  double Gain() const { return muted ? 0.0 : percent / 100.0; }
  // "Volume 80 %", or "Muted (80 %)".
  QString Text() const;
  void Step(int delta_percent);

  // The player configuration (player.conf); a missing or odd entry means 100 %, not muted.
  static PlayerLevel Read(const QString& path);
  // False when the file cannot be written; the level then holds for this run only. The file's
  // other entries stay as they are.
  bool Write(const QString& path) const;
};

}  // namespace tessivo
