#include "kit_keys.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "channel_request.h"

namespace tessivo {
namespace {

// Record sizes of the SoundFont 2 preset data tables.
constexpr std::size_t kPresetHeaderBytes = 38;
constexpr std::size_t kInstrumentHeaderBytes = 22;
constexpr std::size_t kBagBytes = 4;
constexpr std::size_t kGeneratorBytes = 4;
constexpr std::size_t kNameBytes = 20;
constexpr std::size_t kChunkHeaderBytes = 8;

constexpr unsigned kKeyRangeGenerator = 43;
constexpr unsigned kInstrumentGenerator = 41;
constexpr unsigned kSampleIdGenerator = 53;

using Keys = std::bitset<midi::kKeyCount>;

unsigned Word(const std::uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8;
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
        if (kind == kKeyRangeGenerator) range = Range(Word(record + 2));
        if (kind == target_) target = Word(record + 2);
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
  Table phdr{{}, kPresetHeaderBytes}, pbag{{}, kBagBytes}, pgen{{}, kGeneratorBytes};
  Table inst{{}, kInstrumentHeaderBytes}, ibag{{}, kBagBytes}, igen{{}, kGeneratorBytes};
  const std::pair<std::string_view, Table*> tables[] = {{"phdr", &phdr}, {"pbag", &pbag},
                                                        {"pgen", &pgen}, {"inst", &inst},
                                                        {"ibag", &ibag}, {"igen", &igen}};
  for (std::size_t at = 0; at + kChunkHeaderBytes <= pdta.size();) {
    const std::uint8_t* header = pdta.data() + at;
    const std::size_t size = Word(header + 4) | std::size_t{Word(header + 6)} << 16;
    const std::size_t data = at + kChunkHeaderBytes;
    if (size > pdta.size() - data) break;  // a chunk cut short: the tables before it stand
    for (const auto& [tag, table] : tables) {
      if (std::memcmp(header, tag.data(), 4) == 0) table->bytes = pdta.subspan(data, size);
    }
    at = data + size + (size & 1);
  }

  const Zones presets(phdr, kNameBytes + 4, pbag, pgen, kInstrumentGenerator);
  const Zones instruments(inst, kNameBytes, ibag, igen, kSampleIdGenerator);
  // Kits share instruments; each is read once.
  std::vector<std::optional<Keys>> instrument_keys(inst.Count());
  std::size_t budget = kKitKeysZoneLimit;
  std::vector<KitKeys> kits;
  for (std::size_t index = 0; index + 1 < phdr.Count(); ++index) {
    const std::uint8_t* header = phdr.At(index);
    if (Word(header + kNameBytes + 2) != static_cast<unsigned>(kDrumKitBank)) continue;
    KitKeys kit{.program = static_cast<int>(Word(header + kNameBytes))};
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
