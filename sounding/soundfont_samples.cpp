#include "soundfont_samples.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tessivo {
namespace {

// The SoundFont 2.04 records and generators that lead from a preset to its samples.
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kPresetRecord = 38;
constexpr std::size_t kBagRecord = 4;
constexpr std::size_t kGeneratorRecord = 4;
constexpr std::size_t kInstrumentRecord = 22;
constexpr std::size_t kSampleRecord = 46;
constexpr std::size_t kNameBytes = 20;
constexpr std::size_t kPresetBagField = kNameBytes + 4;  // after the program and bank
constexpr int kInstrumentGenerator = 41;
constexpr int kSampleGenerator = 53;
constexpr int kRomSample = 0x8000;
constexpr int kVorbisSample = 0x10;  // SF3: the sample's stretch is compressed bytes
// A SoundFont has 46 points of silence after each sample, and FluidSynth reads them with it;
// a point more covers a synth that counts the end point in.
constexpr std::int64_t kGuardPoints = 46 + 1;

std::uint16_t Word(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

std::uint32_t Dword(const std::uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

}  // namespace

std::optional<SoundFontLayout> SoundFontLayout::Parse(std::span<const std::uint8_t> pdta,
                                                      FileBytes smpl, FileBytes sm24) {
  SoundFontLayout layout;
  layout.smpl_ = smpl;
  layout.sm24_ = sm24;
  struct Wanted {
    std::string_view tag;
    Table* table;
    std::size_t record;
  };
  const Wanted wanted[] = {
      {"phdr", &layout.presets_, kPresetRecord},
      {"pbag", &layout.preset_bags_, kBagRecord},
      {"pgen", &layout.preset_generators_, kGeneratorRecord},
      {"inst", &layout.instruments_, kInstrumentRecord},
      {"ibag", &layout.instrument_bags_, kBagRecord},
      {"igen", &layout.instrument_generators_, kGeneratorRecord},
      {"shdr", &layout.samples_, kSampleRecord},
  };
  for (std::size_t at = 0; at + kChunkHeaderBytes <= pdta.size();) {
    const std::uint8_t* header = pdta.data() + at;
    const std::size_t size = Dword(header + 4);
    if (size > pdta.size() - at - kChunkHeaderBytes) return std::nullopt;
    for (const Wanted& table : wanted) {
      if (std::memcmp(header, table.tag.data(), 4) == 0) {
        *table.table = {header + kChunkHeaderBytes, size / table.record, table.record};
      }
    }
    at += kChunkHeaderBytes + size + (size & 1);
  }
  for (const Wanted& table : wanted) {
    if (table.table->records == 0) return std::nullopt;
  }
  return layout;
}

std::vector<int> SoundFontLayout::SamplesOf(int bank, int program) const {
  std::vector<int> found;
  // [first, last) of generator records of bag `bag` in `bags`, held within `generators`.
  const auto generators_of = [](const Table& bags, const Table& generators, std::size_t bag) {
    const std::size_t first = std::min<std::size_t>(Word(bags.At(bag)), generators.records);
    const std::size_t last = bag + 1 < bags.records
                                 ? std::min<std::size_t>(Word(bags.At(bag + 1)), generators.records)
                                 : generators.records;
    return std::pair{first, std::max(first, last)};
  };
  // [first, last) of bag records of header `header`, whose bag index is at `field`.
  const auto bags_of = [](const Table& headers, std::size_t header, std::size_t field,
                          const Table& bags) {
    const std::size_t first = std::min<std::size_t>(Word(headers.At(header) + field), bags.records);
    const std::size_t last =
        header + 1 < headers.records
            ? std::min<std::size_t>(Word(headers.At(header + 1) + field), bags.records)
            : bags.records;
    return std::pair{first, std::max(first, last)};
  };
  const auto samples_of_instrument = [&](std::size_t instrument) {
    const auto [first_bag, last_bag] =
        bags_of(instruments_, instrument, kNameBytes, instrument_bags_);
    for (std::size_t bag = first_bag; bag < last_bag; ++bag) {
      const auto [first, last] = generators_of(instrument_bags_, instrument_generators_, bag);
      for (std::size_t g = first; g < last; ++g) {
        const std::uint8_t* generator = instrument_generators_.At(g);
        if (Word(generator) == kSampleGenerator && Word(generator + 2) < samples_.records) {
          found.push_back(Word(generator + 2));
        }
      }
    }
  };
  // The last header is the terminal record ("EOP"), and so is the last instrument ("EOI").
  for (std::size_t preset = 0; preset + 1 < presets_.records; ++preset) {
    const std::uint8_t* header = presets_.At(preset);
    if (Word(header + kNameBytes) != program || Word(header + kNameBytes + 2) != bank) continue;
    const auto [first_bag, last_bag] = bags_of(presets_, preset, kPresetBagField, preset_bags_);
    for (std::size_t bag = first_bag; bag < last_bag; ++bag) {
      const auto [first, last] = generators_of(preset_bags_, preset_generators_, bag);
      for (std::size_t g = first; g < last; ++g) {
        const std::uint8_t* generator = preset_generators_.At(g);
        if (Word(generator) == kInstrumentGenerator &&
            Word(generator + 2) + std::size_t{1} < instruments_.records) {
          samples_of_instrument(Word(generator + 2));
        }
      }
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::vector<FileBytes> SoundFontLayout::BytesOf(std::span<const int> samples) const {
  std::vector<FileBytes> bytes;
  const auto add = [&](FileBytes chunk, std::int64_t from, std::int64_t to) {
    from = std::clamp<std::int64_t>(from, 0, chunk.count);
    to = std::clamp<std::int64_t>(to, 0, chunk.count);
    if (from < to) bytes.push_back({chunk.offset + from, to - from});
  };
  for (const int index : samples) {
    if (index < 0 || static_cast<std::size_t>(index) >= samples_.records) continue;
    const std::uint8_t* header = samples_.At(static_cast<std::size_t>(index));
    const std::int64_t start = Dword(header + kNameBytes);
    const std::int64_t end = Dword(header + kNameBytes + 4);
    const int type = Word(header + kNameBytes + 24);
    if ((type & kRomSample) != 0 || end <= start) continue;
    if ((type & kVorbisSample) != 0) {
      // Compressed: `start` and `end` count bytes, and no guard points follow.
      add(smpl_, start, end + 1);
      continue;
    }
    add(smpl_, start * 2, (end + kGuardPoints) * 2);
    if (sm24_.count > 0) add(sm24_, start, end + kGuardPoints);
  }
  std::sort(bytes.begin(), bytes.end(),
            [](const FileBytes& a, const FileBytes& b) { return a.offset < b.offset; });
  std::vector<FileBytes> merged;
  for (const FileBytes& stretch : bytes) {
    if (!merged.empty() && stretch.offset <= merged.back().offset + merged.back().count) {
      FileBytes& last = merged.back();
      last.count = std::max(last.count, stretch.offset + stretch.count - last.offset);
    } else {
      merged.push_back(stretch);
    }
  }
  return merged;
}

}  // namespace tessivo
