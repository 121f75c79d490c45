#pragma once
// The reset an output sends a sound module before each song, so that the song finds the module
// in the standard it was written for whatever played before it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "song_events.h"

namespace tessivo {

enum class ResetPolicy {
  kAuto,  // the song's own reset (GS, XG, GM, ...), or GM System On when it has none
  kGm,
  kGs,
  kXg,
  kNone,  // the module is left as the last song left it
};
inline constexpr int kResetPolicyCount = 5;

// Old modules take a while over a reset and drop what comes meanwhile.
inline constexpr int kDefaultResetPauseMs = 200;
inline constexpr int kMaxResetPauseMs = 5000;

// What an output on a port sends before each song, and how long it then gives the module.
struct PortReset {
  ResetPolicy policy = ResetPolicy::kAuto;
  int pause_ms = kDefaultResetPauseMs;
  friend bool operator==(const PortReset&, const PortReset&) = default;
};

// The word player.conf keeps for a policy ("auto", "gm", "gs", "xg", "none"), and back.
std::string_view ResetPolicyName(ResetPolicy policy);
std::optional<ResetPolicy> ResetPolicyNamed(std::string_view name);

// The song's own reset: the last reset message before its first note (what the song means the
// module to be in when it begins), else its first one anywhere; empty when it carries none.
std::span<const std::uint8_t> SongOwnReset(const SongEvents& song);

// The message (F0 to F7) to send before `song` under `policy`; empty for kNone.
std::span<const std::uint8_t> ResetBeforeSong(ResetPolicy policy, const SongEvents& song);

}  // namespace tessivo
