/*
 * Builds the text of one channel's row and reports what its bank does to the standard indicator.
 * The catalogue text goes into the buffer first and is replaced only when the bank's record gives
 * a tag or a listed name. ApplyIndicatorEffect alone changes the shared song state.
 */
#include "variation_names.h"

#include "analysis.h"
#include "instrument_catalogue.h"
#include "midi_rules.h"
#include "row_text.h"
#include "song_state.h"
#include "variation_table.h"

namespace tessivo {
namespace {

constexpr std::size_t kNameLimit = 99;  // of a catalogue name in a row

}  // namespace

void ApplyIndicatorEffect(IndicatorEffect effect, int channel) {
  // Returning here also guards the bank reads below: FormatVariationText answers kNoEffect for a
  // channel out of range, so FormatVariationName never uses it as an index.
  if (effect == kNoEffect) return;
  const std::int32_t code = effect == kEffectXgVl ? kStandardXgVl : kStandardGm2;
  Song.DecidingBank = {
      .channel = channel, .msb = Song.BankMsb[channel], .lsb = Song.BankLsb[channel]};
  Song.SongStandard = code;
  ShowStandard(code);
}

void FormatVariationName(char* buffer, int channel, int program) {
  ApplyIndicatorEffect(FormatVariationText(buffer, channel, program), channel);
}

IndicatorEffect FormatVariationText(char* buffer, int channel, int program) {
  if (channel < 0 || channel >= kChannelCount || program < 0 || program >= kProgramCount) {
    buffer[0] = '\0';
    return kNoEffect;
  }
  const int number = channel + 1;
  // Only the drum channel starts from the kit names, whatever the bank.
  const std::string_view catalogue_name = NameUpTo(
      (channel == midi::kDrumChannel ? DrumKits : GmInstruments)[program].Name.data(),
      kNameLimit);
  WriteRowText(buffer, kRowTextSize, number, ".  ", catalogue_name);

  const VariationRecord* record = FindVariationRecord(BankKey(channel));
  if (record == nullptr) return kNoEffect;
  if (record->mode == kTaggedDefault) {
    WriteRowText(buffer, kRowTextSize, number, ".  ", record->tag, catalogue_name);
    return record->effect;
  }
  const std::string_view name = FindVariationName(record->key, program);
  // A program the record does not list keeps the catalogue text, but the bank's effect is still
  // returned.
  if (!name.empty()) {
    WriteRowText(buffer, kRowTextSize, number, ".  ", name);
  }
  return record->effect;
}

}  // namespace tessivo
