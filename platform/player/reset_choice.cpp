/*
 * Converts the reset policy and its pause to and from their two keys in the player's
 * configuration, keeping the policy as a name.
 */
#include "reset_choice.h"

#include <algorithm>

#include "player_config.h"

namespace tessivo {
namespace {

constexpr const char* kPolicyKey = "alsa/reset-before-song";
constexpr const char* kPauseKey = "alsa/reset-pause-ms";

}  // namespace

PortReset ReadPortReset(const QString& path) {
  const PlayerConfigValues values = ReadPlayerConfig(path);
  PortReset reset;
  const QByteArray name = values.value(kPolicyKey).toString().toUtf8();
  // An absent or unknown name yields no policy, so the default stays.
  if (const auto policy = ResetPolicyNamed(std::string_view(name.data(), name.size()))) {
    reset.policy = *policy;
  }
  bool number = false;
  const int pause_ms = values.value(kPauseKey).toInt(&number);
  // A negative pause becomes 0; text that is no number keeps the default.
  if (number) reset.pause_ms = std::clamp(pause_ms, 0, kMaxResetPauseMs);
  return reset;
}

bool WritePortReset(const QString& path, const PortReset& reset) {
  const std::string_view name = ResetPolicyName(reset.policy);
  return UpdatePlayerConfig(
      path, {{kPolicyKey, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))},
             {kPauseKey, reset.pause_ms}});
}

}  // namespace tessivo
