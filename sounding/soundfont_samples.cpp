/*
 * Turns the preset tables of a SoundFont into the stretches of the file that hold a preset's
 * samples. Parse walks the chunks of the preset data and notes where each table begins and how
 * many whole records it has, copying none of them. SamplesOf follows the tables from preset to
 * instruments to sample numbers, and BytesOf turns such numbers into sorted, merged stretches.
 * Indices found in the data are checked or clamped against the tables before use.
 */
#include "soundfont_samples.h"

#include <algorithm>
#include <string_view>

#include "soundfont_layout.h"

namespace tessivo {
namespace {

using riff::LittleEndian16;
using riff::LittleEndian32;

// A SoundFont has 46 points of silence after each sample, and FluidSynth reads them with it;
// a point more covers a synth that counts the end point in.
constexpr std::int64_t kGuardPoints = 46 + 1;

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
      {sf2::kPresetHeaders, &layout.presets_, sf2::kPresetHeaderBytes},
      {sf2::kPresetBags, &layout.preset_bags_, sf2::kBagBytes},
      {sf2::kPresetGenerators, &layout.preset_generators_, sf2::kGeneratorBytes},
      {sf2::kInstrumentHeaders, &layout.instruments_, sf2::kInstrumentHeaderBytes},
      {sf2::kInstrumentBags, &layout.instrument_bags_, sf2::kBagBytes},
      {sf2::kInstrumentGenerators, &layout.instrument_generators_, sf2::kGeneratorBytes},
      {sf2::kSampleHeaders, &layout.samples_, sf2::kSampleHeaderBytes},
  };
  for (std::size_t at = 0; at + riff::kChunkHeaderBytes <= pdta.size();) {
    const std::uint8_t* header = pdta.data() + at;
    const std::size_t size = LittleEndian32(header + riff::kIdBytes);
    // The loop's condition guarantees room for the header, so this subtraction cannot wrap below
    // zero. A chunk that claims more bytes than are left refuses the whole layout.
    if (size > pdta.size() - at - riff::kChunkHeaderBytes) return std::nullopt;
    for (const Wanted& table : wanted) {
      // The division rounds down, so an incomplete record at the end of a chunk is not counted. If
      // a tag comes twice, the later chunk replaces the earlier one.
      if (riff::HasId(header, table.tag)) {
        *table.table = {header + riff::kChunkHeaderBytes, size / table.record, table.record};
      }
    }
    // RIFF pads a chunk of odd size with one byte that its size leaves out: a chunk of 5 bytes
    // takes 6 after its header.
    at += riff::kChunkHeaderBytes + size + (size & 1);
  }
  // An absent or empty table ends the parse here, so in a layout that Parse returns each table has
  // data and at least one record.
  for (const Wanted& table : wanted) {
    if (table.table->records == 0) return std::nullopt;
  }
  return layout;
}

std::vector<int> SoundFontLayout::SamplesOf(int bank, int program) const {
  std::vector<int> found;
  // [first, last) of generator records of bag `bag` in `bags`, held within `generators`.
  const auto generators_of = [](const Table& bags, const Table& generators, std::size_t bag) {
    const std::size_t first =
        std::min<std::size_t>(LittleEndian16(bags.At(bag)), generators.records);
    const std::size_t last =
        bag + 1 < bags.records
            ? std::min<std::size_t>(LittleEndian16(bags.At(bag + 1)), generators.records)
            : generators.records;
    // A bag's list ends where the next bag's begins. If the indices run backwards, say 9 then 4,
    // the result is the empty range 9 to 9 instead of one whose end lies before its start.
    return std::pair{first, std::max(first, last)};
  };
  // [first, last) of bag records of header `header`, whose bag index is at `field`.
  const auto bags_of = [](const Table& headers, std::size_t header, std::size_t field,
                          const Table& bags) {
    const std::size_t first =
        std::min<std::size_t>(LittleEndian16(headers.At(header) + field), bags.records);
    const std::size_t last =
        header + 1 < headers.records
            ? std::min<std::size_t>(LittleEndian16(headers.At(header + 1) + field), bags.records)
            : bags.records;
    return std::pair{first, std::max(first, last)};
  };
  const auto samples_of_instrument = [&](std::size_t instrument) {
    const auto [first_bag, last_bag] =
        bags_of(instruments_, instrument, sf2::kInstrumentBagAt, instrument_bags_);
    for (std::size_t bag = first_bag; bag < last_bag; ++bag) {
      const auto [first, last] = generators_of(instrument_bags_, instrument_generators_, bag);
      for (std::size_t g = first; g < last; ++g) {
        const std::uint8_t* generator = instrument_generators_.At(g);
        if (LittleEndian16(generator) == sf2::kSampleIdGenerator &&
            LittleEndian16(generator + sf2::kGeneratorAmountAt) < samples_.records) {
          found.push_back(LittleEndian16(generator + sf2::kGeneratorAmountAt));
        }
      }
    }
  };
  // The last header is the terminal record ("EOP"), and so is the last instrument ("EOI").
  for (std::size_t preset = 0; preset + 1 < presets_.records; ++preset) {
    const std::uint8_t* header = presets_.At(preset);
    if (LittleEndian16(header + sf2::kPresetProgramAt) != program ||
        LittleEndian16(header + sf2::kPresetBankAt) != bank)
      continue;
    const auto [first_bag, last_bag] = bags_of(presets_, preset, sf2::kPresetBagAt, preset_bags_);
    for (std::size_t bag = first_bag; bag < last_bag; ++bag) {
      const auto [first, last] = generators_of(preset_bags_, preset_generators_, bag);
      for (std::size_t g = first; g < last; ++g) {
        const std::uint8_t* generator = preset_generators_.At(g);
        // The amount must name an instrument before the terminal one: with 3 instrument records, 0
        // and 1 pass and 2 does not.
        if (LittleEndian16(generator) == sf2::kInstrumentGenerator &&
            LittleEndian16(generator + sf2::kGeneratorAmountAt) + std::size_t{1} <
                instruments_.records) {
          samples_of_instrument(LittleEndian16(generator + sf2::kGeneratorAmountAt));
        }
      }
    }
  }
  // std::unique drops only equal neighbours, so the sort has to come first.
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
    const std::int64_t start = LittleEndian32(header + sf2::kSampleStartAt);
    const std::int64_t end = LittleEndian32(header + sf2::kSampleEndAt);
    const int type = LittleEndian16(header + sf2::kSampleTypeAt);
    if ((type & sf2::kRomSample) != 0 || end <= start) continue;
    if ((type & sf2::kCompressedSample) != 0) {
      // Compressed: `start` and `end` count bytes, and no guard points follow.
      add(smpl_, start, end + 1);
      continue;
    }
    // The header counts in points, so they become bytes here: with 2 bytes a point, start 100 and
    // end 200 give bytes 200 up to 494, which is (200 + 47) * 2. The clamping in `add` cuts this
    // off at the end of the chunk.
    add(smpl_, start * std::int64_t{sf2::kBytesPerSample},
        (end + kGuardPoints) * std::int64_t{sf2::kBytesPerSample});
    // With one byte a point in this chunk, the same sample takes bytes 100 up to 247.
    if (sm24_.count > 0) add(sm24_, start, end + kGuardPoints);
  }
  std::sort(bytes.begin(), bytes.end(),
            [](const FileBytes& a, const FileBytes& b) { return a.offset < b.offset; });
  std::vector<FileBytes> merged;
  for (const FileBytes& stretch : bytes) {
    // Stretches that touch are joined as well as those that overlap: 0 to 10 and 10 to 15 become 0
    // to 15. The maximum below keeps the longer end when one stretch lies inside the one before
    // it.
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
