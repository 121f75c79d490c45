#include "kit_keys.h"

#include <optional>
#include <string_view>

#include "channel_request.h"
#include "soundfont_layout.h"

namespace tessivo {
namespace {

using Keys = std::bitset<midi::kKeyCount>;

unsigned Word(const std::uint8_t* bytes) {
  return riff::LittleEndian16(bytes);
}

// One table of fixed-size records; every record read checks the table's end.
struct Table {
  std::span<const std::uint8_t> bytes;
  std::size_t record = 1;
  std::size_t Count() const { return bytes.size() / record; }
  const std::uint8_t* At(std::size_t index) const { return bytes.data() + index * record; }
};

Keys Range(unsigned amount) {
  const unsigned low = amount & 0xFF;
  const unsigned high = amount >> 8;
  Keys keys;
  for (unsigned key = low; key <= high && key < midi::kKeyCount; ++key) keys.set(key);
  return keys;
}

// A preset's or an instrument's zones: every zone that names what it plays (an instrument, a
// sample) adds its key range, or the global zone's, to the keys.
class Zones {
 public:
  Zones(const Table& headers, std::size_t bag_offset, const Table& bags, const Table& generators,
        unsigned target)
      : headers_(headers),
        bag_offset_(bag_offset),
        bags_(bags),
        generators_(generators),
        target_(target) {}

  // Calls `add(target index, key range)` for each zone of header `index`; false when the zones
  // point outside their tables or the zone budget is spent.
  template <typename Add>
  bool Each(std::size_t index, std::size_t& budget, Add add) const {
    // Each table ends with a terminal record, which closes the last entry's span.
    if (index + 1 >= headers_.Count()) return false;
    const unsigned first = Word(headers_.At(index) + bag_offset_);
    const unsigned end = Word(headers_.At(index + 1) + bag_offset_);
    if (first > end || end >= bags_.Count()) return false;
    Keys global = Keys().set();
    for (unsigned zone = first; zone < end; ++zone) {
      if (budget == 0) return false;
      --budget;
      const unsigned from = Word(bags_.At(zone));
      const unsigned to = Word(bags_.At(zone + 1));
      if (from > to || to > generators_.Count()) return false;
      std::optional<Keys> range;
      std::optional<unsigned> target;
      for (unsigned generator = from; generator < to; ++generator) {
        const std::uint8_t* record = generators_.At(generator);
        const unsigned kind = Word(record);
        if (kind == sf2::kKeyRangeGenerator) range = Range(Word(record + sf2::kGeneratorAmountAt));
        if (kind == target_) target = Word(record + sf2::kGeneratorAmountAt);
      }
      if (target) {
        add(*target, range.value_or(global));
      } else if (zone == first && range) {
        // Only the first zone may be global; any other without a target is ignored.
        global = *range;
      }
    }
    return true;
  }

 private:
  const Table& headers_;
  const std::size_t bag_offset_;
  const Table& bags_;
  const Table& generators_;
  const unsigned target_;
};

}  // namespace

std::vector<KitKeys> ReadKitKeys(std::span<const std::uint8_t> pdta) {
  if (pdta.size() > kKitKeysDataLimit) return {};
  Table phdr{{}, sf2::kPresetHeaderBytes}, pbag{{}, sf2::kBagBytes};
  Table pgen{{}, sf2::kGeneratorBytes}, inst{{}, sf2::kInstrumentHeaderBytes};
  Table ibag{{}, sf2::kBagBytes}, igen{{}, sf2::kGeneratorBytes};
  const std::pair<std::string_view, Table*> tables[] = {
      {sf2::kPresetHeaders, &phdr},    {sf2::kPresetBags, &pbag},
      {sf2::kPresetGenerators, &pgen}, {sf2::kInstrumentHeaders, &inst},
      {sf2::kInstrumentBags, &ibag},   {sf2::kInstrumentGenerators, &igen}};
  for (std::size_t at = 0; at + riff::kChunkHeaderBytes <= pdta.size();) {
    const std::uint8_t* header = pdta.data() + at;
    const std::size_t size = riff::LittleEndian32(header + 4);
    const std::size_t data = at + riff::kChunkHeaderBytes;
    if (size > pdta.size() - data) break;  // a chunk cut short: the tables before it stand
    for (const auto& [id, table] : tables) {
      if (riff::HasId(header, id)) table->bytes = pdta.subspan(data, size);
    }
    at = data + size + (size & 1);
  }

  const Zones presets(phdr, sf2::kPresetBagAt, pbag, pgen, sf2::kInstrumentGenerator);
  const Zones instruments(inst, sf2::kInstrumentBagAt, ibag, igen, sf2::kSampleIdGenerator);
  // Kits share instruments; each is read once.
  std::vector<std::optional<Keys>> instrument_keys(inst.Count());
  std::size_t budget = kKitKeysZoneLimit;
  std::vector<KitKeys> kits;
  for (std::size_t index = 0; index + 1 < phdr.Count(); ++index) {
    const std::uint8_t* header = phdr.At(index);
    if (Word(header + sf2::kPresetBankAt) != static_cast<unsigned>(kDrumKitBank)) continue;
    KitKeys kit{.program = static_cast<int>(Word(header + sf2::kPresetProgramAt))};
    bool readable = true;
    const bool zones_read = presets.Each(index, budget, [&](unsigned instrument, Keys range) {
      if (instrument >= instrument_keys.size()) {
        readable = false;
        return;
      }
      std::optional<Keys>& known = instrument_keys[instrument];
      if (!known) {
        Keys keys;
        if (!instruments.Each(instrument, budget, [&](unsigned, Keys zone) { keys |= zone; })) {
          readable = false;
          return;
        }
        known = keys;
      }
      kit.keys |= range & *known;
    });
    if (zones_read && readable) kits.push_back(kit);
    if (budget == 0) break;
  }
  return kits;
}

}  // namespace tessivo
