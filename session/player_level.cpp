/*
 * Shows a level as text, moves it by a step, and loads or stores it as two configuration entries,
 * one for the percentage and one for the mute.
 */
#include "player_level.h"

#include "player_config.h"

#include <algorithm>

namespace tessivo {
namespace {

constexpr const char* kVolumeKey = "player/volume";
constexpr const char* kMutedKey = "player/muted";

}  // namespace

QString PlayerLevel::Text() const {
  return muted ? QStringLiteral("Muted (%1 %)").arg(percent)
               : QStringLiteral("Volume %1 %").arg(percent);
}

void PlayerLevel::Step(int delta_percent) {
  // A step in either direction ends the mute; the clamp then holds the range, so 195 plus 10 gives
  // 200.
  muted = false;
  percent = std::clamp(percent + delta_percent, 0, kMaxPercent);
}

PlayerLevel PlayerLevel::Read(const QString& path) {
  const PlayerConfigValues values = ReadPlayerConfig(path);
  PlayerLevel level;
  bool ok = false;
  const int percent = values.value(kVolumeKey).toInt(&ok);
  if (ok && percent >= 0 && percent <= kMaxPercent) level.percent = percent;
  level.muted = values.value(kMutedKey).toString() == QStringLiteral("true");
  return level;
}

bool PlayerLevel::Write(const QString& path) const {
  return UpdatePlayerConfig(path, {{kVolumeKey, percent}, {kMutedKey, muted}});
}

}  // namespace tessivo
