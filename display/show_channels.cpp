/*
 * Carries the song state to the window rows: each used channel with a program in the current
 * segment gets the next row's caption, picture and request. FormatChannelRow makes the text and
 * only reports the indicator effect; ShowChannels is what applies it. With ChannelRows unbound the
 * rows are skipped, but the effects are still applied.
 */
#include "show_channels.h"

#include <array>

#include "channel_rows.h"
#include "instrument_catalogue.h"
#include "midi_rules.h"
#include "row_text.h"
#include "song_state.h"
#include "variation_names.h"

namespace tessivo {

ChannelRowControls* ChannelRows = nullptr;

namespace {

constexpr std::int32_t kDrumBankKeys[] = {0x3F00, 0x3F80};  // MSB 126 and 127, LSB 0

// A channel other than the drum channel becomes one through its bank: MSB 127, LSB 0 gives 127 *
// 128 = 0x3F80.
bool IsDrumChannel(int channel) {
  const std::int32_t key = BankKey(channel);
  return channel == midi::kDrumChannel || key == kDrumBankKeys[0] || key == kDrumBankKeys[1];
}

std::uint8_t ProgramNow(int channel) {
  const std::int32_t segment = Song.CurrentSegment;
  if (segment < 0 || segment >= kSegmentTableSize) return kNoProgram;
  return Song.ProgramTimeline[channel][segment];
}

void EmptyRow(int row) {
  if (ChannelRows == nullptr) return;
  ChannelRows->SetCaption(row, "");
  ChannelRows->ClearPicture(row);
  ChannelRows->SetRequest(row, nullptr);
}

}  // namespace

IndicatorEffect FormatChannelRow(char* buffer, int channel, int program) {
  if (channel < 0 || channel >= kChannelCount || program < 0 || program >= kProgramCount) {
    buffer[0] = '\0';
    return kNoEffect;
  }
  // A nonzero bank changes only the text; the picture in ShowChannels still comes from the
  // catalogues.
  if (Song.BankMsb[channel] != 0 || Song.BankLsb[channel] != 0) {
    return FormatVariationText(buffer, channel, program);
  }
  const InstrumentEntry& entry = (IsDrumChannel(channel) ? DrumKits : GmInstruments)[program];
  // Channels count from 0 but are shown from 1: channel 0 on melodic program 0 gives "01. Grand
  // Piano".
  WriteRowText(buffer, kRowTextSize, channel + 1, ". ", NameUpTo(entry.Name.data(), kInstrumentNameSize));
  return kNoEffect;
}

void ShowChannels(std::int32_t flag) {
  if (flag != 0 && ChannelRows != nullptr) {
    for (int row = 0; row < kChannelRowCount; ++row) ChannelRows->SetCaption(row, "");
    for (int row = 0; row < kChannelRowCount; ++row) ChannelRows->ClearPicture(row);
    for (int row = 0; row < kChannelRowCount; ++row) ChannelRows->SetRequest(row, nullptr);
  }

  std::array<char, kRowTextSize> text{};
  int row = 0;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    if (Song.ChannelUsed[channel] == 0) continue;
    const std::uint8_t program = ProgramNow(channel);
    // Skipping before the row is touched leaves no gap: if only channels 0 and 2 qualify, they
    // fill rows 0 and 1.
    if (program >= kProgramCount) continue;

    EmptyRow(row);
    const bool drum = IsDrumChannel(channel);
    const InstrumentEntry& entry = (drum ? DrumKits : GmInstruments)[program];
    ApplyIndicatorEffect(FormatChannelRow(text.data(), channel, program), channel);
    if (ChannelRows != nullptr) {
      ChannelRows->SetCaption(row, text.data());
      ChannelRows->DrawPicture(row, entry.PictureIndex);
      const ChannelRequest request{.channel = channel,
                                   .msb = Song.BankMsb[channel],
                                   .lsb = Song.BankLsb[channel],
                                   .program = program,
                                   .drum = drum};
      // The request is a local of this pass of the loop, so an implementation that needs it later
      // must copy it, not keep the pointer.
      ChannelRows->SetRequest(row, &request);
    }
    ++row;
  }
}

}  // namespace tessivo
