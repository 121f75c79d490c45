/*
 * Checks which keys ReadKitKeys finds for the drum kits of a SoundFont's preset data. The tests
 * describe presets and instruments as lists of zones; Build turns them into the binary tables and
 * Pdta joins those into the bytes that are read. Between the two steps a test can damage a table,
 * which is how broken files are made. The tables refer to each other by running index, and the end
 * of one record's range is the start of the next, so a single changed word can affect two
 * neighbours.
 */
#include "kit_keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sf2_builder.h"

namespace tessivo::testing {
namespace {

using sf2_detail::Bytes;

constexpr std::uint16_t kSampleIdGenerator = 53;
constexpr std::uint16_t kPanGenerator = 17;

// A zone: its key range, if it has one, and the instrument (of a preset) or sample (of an
// instrument) it plays, if any; a zone without one is a global zone when it comes first.
struct Zone {
  // Without a value no key range record is written, which is different from writing the range 0 to
  // 127: a global zone's range can then apply.
  std::optional<Sf2KeyRange> keys;
  std::optional<int> plays;
};

// A zone over keys low..high, over every key, and a global zone over keys low..high.
Zone On(int low, int high, int plays) {
  return {Sf2KeyRange{low, high}, plays};
}
Zone Any(int plays) {
  return {std::nullopt, plays};
}
Zone Global(int low, int high) {
  return {Sf2KeyRange{low, high}, std::nullopt};
}

// The default bank 128 makes a preset a drum kit; a melodic one has to set its bank.
struct Preset {
  int bank = 128;
  int program = 0;
  std::vector<Zone> zones;
};

// The preset data tables by tag, each closed by its terminal record.
using Tables = std::map<std::string, Bytes>;

// Appends the zones to bags and generators. The generator_count is carried from call to call,
// because a bag holds an index into the whole table, not into its own preset's part. The key range
// goes first and the instrument or sample last, as the SoundFont format demands. On(36, 36, 0)
// adds three generators, Any(0) and Global(36, 38) two each.
void Zones(const std::vector<Zone>& zones, std::uint16_t plays_generator, Bytes& bags,
           Bytes& generators, int& generator_count) {
  using sf2_detail::Word;
  for (const Zone& zone : zones) {
    // Only the start is stored: the zone ends where the next bag, or the terminal one, begins.
    Word(bags, generator_count);
    // The modulator index stays 0, as the modulator tables are left empty.
    Word(bags, 0);
    if (zone.keys) {
      Word(generators, sf2_detail::kKeyRangeGenerator);
      generators.push_back(static_cast<std::uint8_t>(zone.keys->low));
      generators.push_back(static_cast<std::uint8_t>(zone.keys->high));
      ++generator_count;
    }
    Word(generators, kPanGenerator);  // a generator the keys do not depend on
    Word(generators, 0);
    ++generator_count;
    if (zone.plays) {
      Word(generators, plays_generator);
      Word(generators, *zone.plays);
      ++generator_count;
    }
  }
}

// Instruments are numbered by their place in the list, and a zone's plays refers to that number.
// The numbers are not checked here, so a zone can name an instrument that does not exist.
Tables Build(const std::vector<Preset>& presets,
             const std::vector<std::vector<Zone>>& instruments) {
  using namespace sf2_detail;
  Tables t;
  int preset_zones = 0, preset_generators = 0;
  for (const Preset& preset : presets) {
    Name(t["phdr"], "kit");
    Word(t["phdr"], preset.program);
    Word(t["phdr"], preset.bank);
    // Written before this preset's zones are counted, so it is the index of its first zone. With
    // presets of one and two zones the headers hold 0 and 1, and the terminal one 3.
    Word(t["phdr"], preset_zones);
    Zeros(t["phdr"], 12);
    preset_zones += static_cast<int>(preset.zones.size());
    Zones(preset.zones, kInstrumentGenerator, t["pbag"], t["pgen"], preset_generators);
  }
  Name(t["phdr"], "EOP");
  Zeros(t["phdr"], 4);
  // The terminal header's zone index is the end of the last preset's zones.
  Word(t["phdr"], preset_zones);
  Zeros(t["phdr"], 12);
  Word(t["pbag"], preset_generators);
  Word(t["pbag"], 0);
  Zeros(t["pgen"], 4);
  // Instruments have bag and generator tables of their own, so their counts start again from 0.
  int instrument_zones = 0, instrument_generators = 0;
  for (const std::vector<Zone>& zones : instruments) {
    Name(t["inst"], "instrument");
    Word(t["inst"], instrument_zones);
    instrument_zones += static_cast<int>(zones.size());
    Zones(zones, kSampleIdGenerator, t["ibag"], t["igen"], instrument_generators);
  }
  Name(t["inst"], "EOI");
  Word(t["inst"], instrument_zones);
  Word(t["ibag"], instrument_generators);
  Word(t["ibag"], 0);
  Zeros(t["igen"], 4);
  return t;
}

// The body of the pdta list, the tables in the file's order (modulators and samples left
// empty: the keys do not depend on them).
Bytes Pdta(const Tables& t) {
  Bytes out;
  for (const char* tag : {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"}) {
    const auto table = t.find(tag);
    // A table that was erased still gets its chunk, with an empty body, so the order of the chunks
    // stays the same.
    const Bytes chunk = sf2_detail::Chunk(tag, table != t.end() ? table->second : Bytes{});
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// Both ends of a range are included; an empty list gives no keys.
std::bitset<128> Keys(std::initializer_list<Sf2KeyRange> ranges) {
  std::bitset<128> keys;
  for (const Sf2KeyRange& range : ranges) {
    for (int key = range.low; key <= range.high; ++key) keys.set(key);
  }
  return keys;
}

const Sf2KeyRange kAll{0, 127};

struct Case {
  const char* what;
  std::vector<Preset> presets;
  std::vector<std::vector<Zone>> instruments;
  std::vector<KitKeys> kits;
};

TEST(KitKeys, AKitSoundsTheKeysBothItsZoneAndItsInstrumentsZonesCover) {
  // A key has to lie in both ranges: a preset zone over 30 to 39 and an instrument zone over 35 to
  // 45 leave 35 to 39. A global zone's range replaces a missing one and does not cut an existing
  // one, so with Global(36, 38) the zone On(50, 51, 0) keeps 50 and 51.
  const Case cases[] = {
      {"zones without key ranges sound every key",
       {{.program = 0, .zones = {Any(0)}}},
       {{Any(0)}},
       {{0, Keys({kAll})}}},
      {"the instrument's zones add up",
       {{.program = 8, .zones = {Any(0)}}},
       {{On(36, 36, 0), On(38, 38, 0), On(40, 42, 0)}},
       {{8, Keys({{36, 36}, {38, 38}, {40, 42}})}}},
      {"a preset zone's range cuts its instrument's",
       {{.program = 16, .zones = {On(30, 39, 0)}}},
       {{On(35, 45, 0)}},
       {{16, Keys({{35, 39}})}}},
      {"several preset zones, each over its own instrument",
       {{.program = 24, .zones = {On(35, 36, 0), On(50, 60, 1)}}},
       {{Any(0)}, {On(55, 70, 0)}},
       {{24, Keys({{35, 36}, {55, 60}})}}},
      {"a preset's global zone gives its range to the zones without one",
       {{.program = 25, .zones = {Global(36, 38), Any(0), On(50, 51, 0)}}},
       {{Any(0)}},
       {{25, Keys({{36, 38}, {50, 51}})}}},
      {"an instrument's global zone too",
       {{.program = 26, .zones = {Any(0)}}},
       {{Global(40, 41), Any(0), On(60, 60, 0)}},
       {{26, Keys({{40, 41}, {60, 60}})}}},
      {"a zone without what it plays after the first is no global zone",
       {{.program = 27, .zones = {Any(0), Global(36, 38), Any(1)}}},
       {{On(40, 40, 0)}, {On(70, 70, 0)}},
       {{27, Keys({{40, 40}, {70, 70}})}}},
      {"a range upside down sounds nothing",
       {{.program = 32, .zones = {On(60, 50, 0)}}},
       {{Any(0)}},
       {{32, Keys({})}}},
      {"melodic presets are left out; kits keep the file's order",
       {{.bank = 0, .program = 0, .zones = {Any(0)}},
        {.program = 48, .zones = {On(35, 35, 0)}},
        {.program = 40, .zones = {On(36, 36, 0)}}},
       {{Any(0)}},
       {{48, Keys({{35, 35}})}, {40, Keys({{36, 36}})}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadKitKeys(Pdta(Build(c.presets, c.instruments))), c.kits) << c.what;
  }
}

// A kit whose zones cannot be read is left out (its keys are not known, so nothing of it is
// played elsewhere); the kits beside it are read.
TEST(KitKeys, ZonesPointingOutsideTheirTablesLeaveTheirKitOut) {
  // Each kit has one zone and an instrument of its own, so damage to one can leave the other
  // readable.
  const std::vector<Preset> presets = {{.program = 0, .zones = {On(35, 40, 0)}},
                                       {.program = 8, .zones = {On(36, 36, 1)}}};
  const std::vector<std::vector<Zone>> instruments = {{Any(0)}, {Any(0)}};
  const std::vector<KitKeys> first_alone = {{0, Keys({{35, 40}})}};
  const std::vector<KitKeys> second_alone = {{8, Keys({{36, 36}})}};
  using Patch = std::function<void(Tables&)>;
  // Overwrites two bytes, low byte first. The lambda captures by value, since it runs after
  // set_word has returned.
  const auto set_word = [](const char* tag, std::size_t at, std::uint16_t value) {
    return [=](Tables& t) {
      t[tag][at] = static_cast<std::uint8_t>(value);
      t[tag][at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
  };
  // The offsets are record size times index plus field: 38 bytes a preset header with its zone
  // index at 24, 4 a bag or generator, 22 an instrument with its zone index at 20. The word at 38
  // + 24 starts the second kit's zones and also ends the first's, so both kits are lost. In pgen,
  // 2 * 4 + 2 is the amount of the third generator, the first kit's instrument.
  const struct {
    const char* what;
    Patch patch;
    std::vector<KitKeys> kits;
  } cases[] = {
      {"a preset's zones end past the zone table", set_word("phdr", 38 + 24, 50), {}},
      {"a preset's zones run backwards", set_word("phdr", 24, 2), second_alone},
      {"a zone's generators run backwards", set_word("pbag", 0, 200), second_alone},
      {"a zone's generators end past their table", set_word("pbag", 2 * 4, 200), first_alone},
      {"an instrument past the instrument table", set_word("pgen", 2 * 4 + 2, 9), second_alone},
      {"an instrument's zones end past their table", set_word("inst", 2 * 22 + 20, 90),
       first_alone},
      {"no terminal preset", [](Tables& t) { t["phdr"].resize(38 * 2); }, first_alone},
      {"no preset table", [](Tables& t) { t.erase("phdr"); }, {}},
      {"no instrument table", [](Tables& t) { t.erase("inst"); }, {}},
      {"a record cut short is no record", [](Tables& t) { t["pbag"].pop_back(); }, first_alone},
  };
  for (const auto& c : cases) {
    // Built anew for each case, because the patch changes the tables in place.
    Tables tables = Build(presets, instruments);
    c.patch(tables);
    EXPECT_EQ(ReadKitKeys(Pdta(tables)), c.kits) << c.what;
  }
}

TEST(KitKeys, AChunkLongerThanTheDataKeepsTheTablesBeforeIt) {
  Tables tables = Build({{.program = 0, .zones = {On(35, 40, 0)}}}, {{Any(0)}});
  tables["shdr"] = Bytes(46);
  Bytes pdta = Pdta(tables);
  const std::vector<KitKeys> kits = {{0, Keys({{35, 40}})}};
  EXPECT_EQ(ReadKitKeys(pdta), kits);
  // The chunk's header still announces 46 bytes, of which 42 are left.
  pdta.resize(pdta.size() - 4);  // the sample headers, last, are cut short
  EXPECT_EQ(ReadKitKeys(pdta), kits);
  EXPECT_TRUE(ReadKitKeys({}).empty());
}

// Every other kit's zones span a large table: the reading stops at the zone limit instead of
// taking kits times zones.
TEST(KitKeys, ZonesSharedByManyKitsAreReadWithinTheLimit) {
  // Only the last preset is built with zones; the headers are then rewritten to share them. An
  // even kit starts at 0 and ends where the odd one after it starts, at 4096. An odd kit starts at
  // 4096 and, but for the last, ends at 0. Reading the 512 even kits in full would take 512 *
  // 4096, about two million zones.
  constexpr int kZones = 4096;
  constexpr int kKits = 1024;
  std::vector<Preset> presets(kKits);
  for (int kit = 0; kit < kKits; ++kit) presets[kit].program = kit % 128;
  presets.back().zones.assign(kZones, On(36, 36, 0));
  Tables tables = Build(presets, {{Any(0)}});
  // Even kits' zones run from the first to the end; odd kits' backwards.
  for (int kit = 0; kit < kKits; ++kit) {
    const int first = kit % 2 == 0 ? 0 : kZones;
    tables["phdr"][kit * 38 + 24] = static_cast<std::uint8_t>(first);
    tables["phdr"][kit * 38 + 25] = static_cast<std::uint8_t>(first >> 8);
  }
  const std::vector<KitKeys> kits = ReadKitKeys(Pdta(tables));
  // Fewer than the 512 even kits shows that the limit ended the reading; the next check allows for
  // one kit less than the limit has room for.
  EXPECT_LT(kits.size(), static_cast<std::size_t>(kKits / 2));
  EXPECT_GE(kits.size(), kKitKeysZoneLimit / kZones - 1);
  for (const KitKeys& kit : kits) EXPECT_EQ(kit.keys, Keys({{36, 36}}));
}

}  // namespace
}  // namespace tessivo::testing
