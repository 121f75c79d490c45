/*
 * Chooses the system-exclusive message that readies a sound module for a song, and maps the
 * policies to their words and back through one table. ResetBeforeSong takes the policy; only kAuto
 * searches the song, through SongOwnReset, and falls back on GM System On.
 */
#include "song_reset.h"

#include <utility>

#include "midi_rules.h"

namespace tessivo {
namespace {

constexpr std::array<std::pair<ResetPolicy, std::string_view>, kResetPolicyCount> kNames = {{
    {ResetPolicy::kAuto, "auto"},
    {ResetPolicy::kGm, "gm"},
    {ResetPolicy::kGs, "gs"},
    {ResetPolicy::kXg, "xg"},
    {ResetPolicy::kNone, "none"},
}};

// A note-on of velocity 0 is a note-off in MIDI, so it does not count as the first note.
bool IsNoteOn(const SongEvent& event) {
  return event.kind == SongEventKind::kChannel && midi::Kind(event.Status()) == midi::kNoteOn &&
         event.Data2() > 0;
}

}  // namespace

std::string_view ResetPolicyName(ResetPolicy policy) {
  for (const auto& [known, name] : kNames) {
    if (known == policy) return name;
  }
  return {};
}

std::optional<ResetPolicy> ResetPolicyNamed(std::string_view name) {
  for (const auto& [policy, known] : kNames) {
    if (known == name) return policy;
  }
  return std::nullopt;
}

// The result points into the song's own sysex bytes, so it holds only while the song lives
// unchanged.
std::span<const std::uint8_t> SongOwnReset(const SongEvents& song) {
  std::span<const std::uint8_t> before_notes;
  bool noted = false;
  for (const SongEvent& event : song.events) {
    if (IsNoteOn(event)) {
      // The first note settles it: later resets no longer matter once one came before.
      if (!before_notes.empty()) return before_notes;
      noted = true;
      continue;
    }
    if (event.kind != SongEventKind::kSysex) continue;
    const std::span<const std::uint8_t> message = song.Sysex(event);
    if (!midi::IsResetSysex(message)) continue;
    if (noted) return message;  // none before the first note: the first there is
    // Overwritten by each further reset, so the last before the notes wins.
    before_notes = message;
  }
  return before_notes;
}

std::span<const std::uint8_t> ResetBeforeSong(ResetPolicy policy, const SongEvents& song) {
  switch (policy) {
    case ResetPolicy::kAuto:
      if (const auto own = SongOwnReset(song); !own.empty()) return own;
      return midi::kGmSystemOn;
    case ResetPolicy::kGm:
      return midi::kGmSystemOn;
    case ResetPolicy::kGs:
      return midi::kGsReset;
    case ResetPolicy::kXg:
      return midi::kXgSystemOn;
    case ResetPolicy::kNone:
      return {};
  }
  return {};
}

}  // namespace tessivo
