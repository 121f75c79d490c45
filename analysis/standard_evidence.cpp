/*
 * Explains the song's standard from the facts kept in Song, which this code reads and does not
 * change. Codes 1 to 3 rest on DecidingReset, codes 4 and 5 on DecidingBank, and code 0 on the
 * absence of both. A kept fact counts only if it fits the code asked about, so a reset left from
 * an earlier decision is not given as the reason for another standard.
 */
#include "standard_evidence.h"

#include <cstdio>

#include "song_state.h"

namespace tessivo {
namespace {

constexpr std::int64_t kMsPerMinute = 60'000;

// Every code but kStandardXgVl yields GM2, so callers first narrow the code to those two.
const char* BankStandardName(std::int32_t code) {
  return code == kStandardXgVl ? "XG-VL" : "GM2";
}

const char* FailureText(std::int32_t error) {
  switch (error) {
    case kErrorTrackTooShort:
    case kErrorTrackNotFound:
      return "a track chunk is missing";
    case kErrorNotMidi:
      return "not a Standard MIDI File";
    case kErrorHeaderTruncated:
      return "the file ends inside its header";
    default:
      return "the song could not be analysed";
  }
}

}  // namespace

// Codes 0, 4 and 5 have no pattern and give nullptr.
const ResetPattern* ResetPatternOf(std::int32_t code) {
  for (const ResetPattern& pattern : kResetPatterns) {
    if (pattern.code == code) return &pattern;
  }
  return nullptr;
}

// Goes by the kept reset, not by SongStandard, so the message is still returned when a bank
// decided the standard later. For GS, indexes 2 to 10 of the 12-entry record give 9 bytes, exactly
// kMaxResetMessage.
ResetMessage DecidingResetMessage() {
  ResetMessage message;
  const ResetPattern* pattern = ResetPatternOf(Song.DecidingReset.code);
  if (pattern == nullptr) return message;
  // The message proper lies between the length byte and the F7; its only byte the pattern
  // leaves open is the device number.
  for (std::size_t at = 2; at + 1 < pattern->record.size(); ++at) {
    const int expected = pattern->record[at];
    message.bytes[message.size++] =
        expected == kAnyByte ? Song.DecidingReset.device : static_cast<std::uint8_t>(expected);
  }
  return message;
}

EvidenceKind StandardEvidence() {
  const std::int32_t code = Song.SongStandard;
  if (code == kStandardXgVl || code == kStandardGm2) {
    return Song.DecidingBank.channel >= 0 ? EvidenceKind::kBank : EvidenceKind::kNone;
  }
  if (code != kStandardGm && Song.DecidingReset.code == code) return EvidenceKind::kReset;
  return EvidenceKind::kNone;
}

void FormatStandardEvidence(std::int32_t code, std::span<char, kEvidenceTextSize> out) {
  // The early returns below leave this empty text as the answer.
  out[0] = '\0';
  if (code == kStandardGm) {
    std::snprintf(out.data(), out.size(), "no reset found: General MIDI");
    return;
  }
  if (code == kStandardXgVl || code == kStandardGm2) {
    const StandardBank& bank = Song.DecidingBank;
    if (bank.channel < 0) return;
    std::snprintf(out.data(), out.size(), "channel %d asks for bank %d/%d: %s", bank.channel + 1,
                  bank.msb, bank.lsb, BankStandardName(code));
    return;
  }
  const StandardReset& reset = Song.DecidingReset;
  const ResetPattern* pattern = ResetPatternOf(code);
  if (pattern == nullptr || reset.code != code) return;
  // Minutes are not folded into hours: 83,045 ms prints as 1:23.045 and 3,725,000 ms as 62:05.000.
  // Tracks are kept from 0 and shown from 1.
  std::snprintf(out.data(), out.size(), "%.*s in track %d at %lld:%02lld.%03lld",
                static_cast<int>(pattern->kind.size()), pattern->kind.data(), reset.track + 1,
                static_cast<long long>(reset.ms / kMsPerMinute),
                static_cast<long long>(reset.ms / 1000 % 60),
                static_cast<long long>(reset.ms % 1000));
}

void FormatFailedAnalysis(std::span<char, kEvidenceTextSize> out) {
  const std::int32_t error = Song.AnalysisError;
  // With no error code to show, only the general sentence from the default case is written.
  if (error == kNoError) {
    std::snprintf(out.data(), out.size(), "%s", FailureText(error));
  } else {
    std::snprintf(out.data(), out.size(), "%s (error %d)", FailureText(error), error);
  }
}

}  // namespace tessivo
