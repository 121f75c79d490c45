#pragma once
// The MIDI protocol's numbers and rules in one place, for every part of the player that reads
// or sends messages: the analysis, the song model and the transport, the outputs, the song
// view and the questions to the synthesizer. No Qt, no allocation.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace tessivo::midi {

inline constexpr int kChannelCount = 16;
inline constexpr int kKeyCount = 128;
inline constexpr int kControllerCount = 128;
inline constexpr int kProgramCount = 128;
inline constexpr int kDataMax = 127;  // a data byte's largest value

// Channel 10, counted from 0: the drum part of General MIDI.
inline constexpr int kDrumChannel = 9;

// Status bytes: the channel messages' kinds (the high nibble) and the ones that stand alone.
inline constexpr std::uint8_t kNoteOff = 0x80;
inline constexpr std::uint8_t kNoteOn = 0x90;
inline constexpr std::uint8_t kKeyPressure = 0xA0;
inline constexpr std::uint8_t kControlChange = 0xB0;
inline constexpr std::uint8_t kProgramChange = 0xC0;
inline constexpr std::uint8_t kChannelPressure = 0xD0;
inline constexpr std::uint8_t kPitchBend = 0xE0;
inline constexpr std::uint8_t kSysEx = 0xF0;
inline constexpr std::uint8_t kSysExEscape = 0xF7;  // also the end of a system-exclusive message
inline constexpr std::uint8_t kMeta = 0xFF;         // in a file; on a wire it is a system reset

constexpr std::uint8_t Kind(std::uint8_t status) {
  return status & 0xF0;
}
constexpr int ChannelOf(std::uint8_t status) {
  return status & 0x0F;
}
constexpr bool IsChannelMessage(std::uint8_t status) {
  return status >= kNoteOff && status < kSysEx;
}

// Data bytes after a status byte; 0 for meta, sysex and the system messages that stand alone.
constexpr int DataByteCount(std::uint8_t status) {
  const int kind = status >> 4;
  if ((kind >= 0x8 && kind <= 0xB) || kind == 0xE || status == 0xF2) return 2;
  if (kind == 0xC || kind == 0xD || status == 0xF3) return 1;
  return 0;
}

// Controller numbers.
namespace cc {
inline constexpr int kBankMsb = 0;
inline constexpr int kDataEntryMsb = 6;
inline constexpr int kChannelVolume = 7;
inline constexpr int kPan = 10;
inline constexpr int kBankLsb = 32;
inline constexpr int kSustain = 64;
inline constexpr int kSostenuto = 66;
inline constexpr int kDataEntryLsb = 38;
inline constexpr int kDataIncrement = 96;
inline constexpr int kDataDecrement = 97;
inline constexpr int kNrpnLsb = 98;
inline constexpr int kNrpnMsb = 99;
inline constexpr int kRpnLsb = 100;
inline constexpr int kRpnMsb = 101;
// The channel mode messages, from here up.
inline constexpr int kAllSoundOff = 120;
inline constexpr int kResetAllControllers = 121;
inline constexpr int kAllNotesOff = 123;
inline constexpr int kFirstModeMessage = 124;  // omni off/on, mono, poly: they end notes too

constexpr bool IsChannelMode(int controller) {
  return controller >= kAllSoundOff;
}
}  // namespace cc

// Meta event types of a Standard MIDI File.
namespace meta {
inline constexpr std::uint8_t kFirstText = 0x01;  // text, copyright, track name, ..., cue point
inline constexpr std::uint8_t kTrackName = 0x03;
inline constexpr std::uint8_t kLastText = 0x07;
inline constexpr std::uint8_t kEndOfTrack = 0x2F;
inline constexpr std::uint8_t kTempo = 0x51;
inline constexpr std::uint8_t kTempoLength = 3;  // microseconds per quarter note, big-endian
}  // namespace meta

// The resets a player sends a module of each standard, from F0 to F7: GM System On (to every
// device), the GS reset and XG System On (to device 1, as the modules are set from the factory).
inline constexpr std::array<std::uint8_t, 6> kGmSystemOn = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
inline constexpr std::array<std::uint8_t, 11> kGsReset = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40,
                                                          0x00, 0x7F, 0x00, 0x41, 0xF7};
inline constexpr std::array<std::uint8_t, 9> kXgSystemOn = {0xF0, 0x43, 0x10, 0x4C, 0x00,
                                                            0x00, 0x7E, 0x00, 0xF7};

// System-exclusive messages: the makers' numbers and a match of a message against a pattern of
// bytes, where kAnyByte stands for any byte (a device number, a part).
namespace sysex {
inline constexpr std::uint8_t kRoland = 0x41;
inline constexpr std::uint8_t kYamaha = 0x43;
inline constexpr std::uint8_t kUniversalNonRealTime = 0x7E;
// The model and command bytes after the device number.
inline constexpr std::uint8_t kGsModel = 0x42;
inline constexpr std::uint8_t kGsDataSet = 0x12;  // Roland's DT1: an address, then its values
inline constexpr std::uint8_t kXgModel = 0x4C;
inline constexpr int kAnyByte = -1;
// The whole message is the pattern.
bool Is(std::span<const std::uint8_t> message, std::initializer_list<int> pattern);
// The message begins with the pattern.
bool StartsWith(std::span<const std::uint8_t> message, std::initializer_list<int> pattern);
}  // namespace sysex

// The channel of a GS part as GS addresses number them: the rhythm part (channel 10) is 0,
// parts 1 to 9 are channels 1 to 9, parts 11 to 16 follow as 10 to 15.
int GsPartChannel(int part);

// True for the system-exclusive messages (F0 to F7) that return a module to its power-on state
// (GM, GS, XG and TG300B resets): what came before them no longer counts.
bool IsResetSysex(std::span<const std::uint8_t> message);

// Which channels are drum parts, as a synthesizer treats them while a song plays: channel 10 at
// first and after a reset, a part that a GS or XG message made a rhythm part, and a channel
// whose program change came with a drum bank (XG's 126/127, GM2's 120); a GS or XG message,
// GM2's melodic bank 121, or any other bank in XG mode makes a part melodic again, channel 10
// included. Fed the song's messages in order.
class DrumParts {
 public:
  // Bit n for channel n.
  std::uint16_t Channels() const { return drums_; }
  bool IsDrum(int channel) const { return (drums_ >> channel & 1) != 0; }

  void FollowSysex(std::span<const std::uint8_t> message);
  void FollowChannel(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

 private:
  enum class Mode : std::uint8_t { kGm, kXg, kGm2 };
  static constexpr std::uint16_t kFirstDrums = 1 << kDrumChannel;

  void SetDrum(int channel, bool drum);

  std::uint16_t drums_ = kFirstDrums;
  Mode mode_ = Mode::kGm;
  // The bank MSB of each channel whose bank was selected since its last program change.
  std::uint16_t bank_selected_ = 0;
  std::uint8_t bank_msb_[kChannelCount] = {};
};

}  // namespace tessivo::midi
