#pragma once
// What decided the song's standard: the reset messages the pass looks for, the one that set
// SongStandard last, and the words that explain it to the user.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "song_state.h"

namespace tessivo {

inline constexpr int kAnyByte = -1;  // a byte of a pattern that is not compared

// A reset message as it stands in EventRecord: F0, the file's length byte, the message, F7.
struct ResetPattern {
  std::int32_t code;      // the SongStandard it announces
  std::string_view kind;  // how the user is told of it
  std::span<const int> record;
};

inline constexpr int kGsResetRecord[] = {0xF0, kAnyByte, 0x41, kAnyByte, 0x42, 0x12,
                                         0x40, 0x00,     0x7F, 0x00,     0x41, 0xF7};
inline constexpr int kXgResetRecord[] = {0xF0, kAnyByte, 0x43, kAnyByte, 0x4C,
                                         0x00, 0x00,     0x7E, 0x00,     0xF7};
inline constexpr int kTg300bResetRecord[] = {0xF0, kAnyByte, 0x43, 0x71, 0x7E, 0x09, 0x01, 0xF7};

// Record byte 3: the device number of the GS and XG messages.
inline constexpr int kResetDeviceByte = 3;

// Tried in this order; the first that matches decides what the message is.
inline constexpr std::array<ResetPattern, 3> kResetPatterns{{
    {kStandardGs, "GS reset", kGsResetRecord},
    {kStandardXg, "XG reset", kXgResetRecord},
    {kStandardTg300b, "TG300B reset", kTg300bResetRecord},
}};

// The pattern of a SongStandard code 1..3, or nullptr.
const ResetPattern* ResetPatternOf(std::int32_t code);

// The longest message of a pattern, without its F0, length byte and F7.
inline constexpr std::size_t kMaxResetMessage = std::size(kGsResetRecord) - 3;

// A reset message as a synthesizer receives it: without F0 and F7.
struct ResetMessage {
  std::array<std::uint8_t, kMaxResetMessage> bytes{};
  std::size_t size = 0;
  std::span<const std::uint8_t> View() const { return {bytes.data(), size}; }
  friend bool operator==(const ResetMessage&, const ResetMessage&) = default;
};

// The song's deciding reset as the file holds it; empty when the pass found none.
ResetMessage DecidingResetMessage();

// What decided the SongStandard the song has now.
enum class EvidenceKind {
  kNone,   // General MIDI: no reset, no deciding bank
  kReset,  // Song.DecidingReset
  kBank,   // Song.DecidingBank
};
EvidenceKind StandardEvidence();

// Room for any evidence text.
inline constexpr std::size_t kEvidenceTextSize = 96;

// The indicator's tooltip for `code`: "XG reset in track 1 at 0:00.120", "channel 3 asks for
// bank 81/112: XG-VL", "no reset found: General MIDI". Empty when the song's evidence is not
// for that code.
void FormatStandardEvidence(std::int32_t code, std::span<char, kEvidenceTextSize> out);

// The tooltip of the blank indicator, from AnalysisError.
void FormatFailedAnalysis(std::span<char, kEvidenceTextSize> out);

}  // namespace tessivo
