/*
 * Checks the contents of the variation table against a hand-kept summary of its bank families.
 * Keys expands a family into its bank keys, each is looked up with FindVariationRecord, and the
 * names filed under it are counted from the entries. The totals are then compared with the table's
 * sizes, so a record or name that belongs to no family is noticed as well. The remaining tests
 * look at tags, at keys without a record, and at single names through FindVariationName, which
 * gives an empty name when a record has none for the program.
 */
#include "variation_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessivo {
namespace {

// Both ends belong to the range, so a single value is written with first and last equal.
struct LsbRange {
  int first;
  int last;
};

// The records of one MSB that share an effect and a text mode. MSB 83 has two families because its
// LSBs 79 and 80 only carry a tag. Both counts are totals over the whole family, not per record.
struct Family {
  int msb;
  std::vector<LsbRange> lsbs;
  int records;
  int names;  // -1: tagged default records, which list none
  IndicatorEffect effect;
  TextMode mode;
};

std::vector<int> Keys(const Family& family) {
  std::vector<int> keys;
  for (const auto& range : family.lsbs) {
    // For MSB 80 the ranges 0 to 0 and 64 to 105 give 1 + 42 = 43 keys, the family's record count.
    for (int lsb = range.first; lsb <= range.last; ++lsb) keys.push_back(MsbLsb(family.msb, lsb));
  }
  return keys;
}

// A change to the table has to be repeated here, in the ranges as well as in the counts, and in
// the totals checked further down. The list is built on the first call and then shared.
const std::vector<Family>& Families() {
  static const std::vector<Family> kFamilies = {
      {0,
       {{3, 3},
        {6, 6},
        {8, 8},
        {12, 12},
        {14, 14},
        {16, 22},
        {24, 29},
        {32, 43},
        {45, 45},
        {48, 48},
        {52, 54},
        {64, 88},
        {96, 101},
        {126, 126}},
       67,
       801,
       kNoEffect,
       kListedNames},
      {1, {{0, 0}}, 1, 16, kNoEffect, kListedNames},
      {2, {{0, 0}}, 1, 8, kNoEffect, kListedNames},
      {3, {{0, 0}}, 1, 6, kNoEffect, kListedNames},
      {4, {{0, 0}}, 1, 4, kNoEffect, kListedNames},
      {5, {{0, 0}}, 1, 4, kNoEffect, kListedNames},
      {6, {{0, 0}}, 1, 1, kNoEffect, kListedNames},
      {7, {{0, 0}}, 1, 1, kNoEffect, kListedNames},
      {8, {{0, 0}}, 1, 37, kNoEffect, kListedNames},
      {9, {{0, 0}}, 1, 3, kNoEffect, kListedNames},
      {16, {{0, 0}}, 1, 12, kNoEffect, kListedNames},
      {24, {{0, 0}}, 1, 2, kNoEffect, kListedNames},
      {32, {{0, 0}}, 1, 4, kNoEffect, kListedNames},
      {33, {{0, 1}}, 2, 0, kEffectXgVl, kListedNames},
      {35, {{0, 0}}, 1, 64, kNoEffect, kListedNames},
      {36, {{0, 1}}, 2, 256, kNoEffect, kListedNames},
      {48,
       {{0, 0},
        {8, 8},
        {16, 16},
        {24, 24},
        {48, 48},
        {56, 56},
        {64, 64},
        {72, 72},
        {80, 80},
        {88, 88},
        {96, 96},
        {104, 104},
        {120, 120}},
       13,
       101,
       kNoEffect,
       kListedNames},
      {64, {{0, 0}}, 1, 55, kNoEffect, kListedNames},
      {67, {{0, 0}}, 1, 62, kNoEffect, kListedNames},
      {80, {{0, 0}, {64, 105}}, 43, 135, kNoEffect, kListedNames},
      {81, {{112, 119}}, 8, 137, kEffectXgVl, kListedNames},
      {83, {{0, 0}, {64, 78}, {96, 109}}, 30, 855, kNoEffect, kListedNames},
      {83, {{79, 80}}, 2, -1, kNoEffect, kTaggedDefault},
      {84, {{0, 0}, {64, 107}}, 45, -1, kNoEffect, kTaggedDefault},
      {99, {{0, 0}, {64, 80}}, 18, 611, kNoEffect, kListedNames},
      {100, {{0, 0}, {64, 76}}, 14, -1, kNoEffect, kTaggedDefault},
      {121, {{0, 0}}, 1, 0, kEffectGm2, kListedNames},
      {121, {{1, 9}}, 9, 128, kEffectGm2, kListedNames},
      {126, {{0, 0}}, 1, 7, kNoEffect, kListedNames},
      {127, {{0, 0}}, 1, 30, kNoEffect, kListedNames},
  };
  return kFamilies;
}

// Goes through all entries and counts every match, so two names for the same program count as two,
// though a lookup shows only one of them.
int NamesOf(int key) {
  return static_cast<int>(std::count_if(VariationTable.entries.begin(),
                                        VariationTable.entries.end(),
                                        [&](const VariationEntry& e) { return e.key == key; }));
}

TEST(VariationTable, FamiliesHoldTheirRecordsAndNames) {
  for (const Family& family : Families()) {
    SCOPED_TRACE("MSB " + std::to_string(family.msb));
    const std::vector<int> keys = Keys(family);
    // Compares the summary with itself first: a mistyped range is reported as such and not as a
    // fault of the table.
    EXPECT_EQ(static_cast<int>(keys.size()), family.records);
    int names = 0;
    for (int key : keys) {
      const VariationRecord* record = FindVariationRecord(key);
      // Has to stop the test, because the next lines read through the pointer.
      ASSERT_NE(record, nullptr) << "key " << key;
      EXPECT_EQ(record->effect, family.effect) << "key " << key;
      EXPECT_EQ(record->mode, family.mode) << "key " << key;
      names += NamesOf(key);
    }
    // The -1 of a tagged family counts as 0, so such a family fails if any name is filed under its
    // keys.
    EXPECT_EQ(names, std::max(family.names, 0));
  }
}

// The test above finds every record the families call for. As no key is in two families, equal
// totals then leave no room for a record outside them, and the same holds for the names.
TEST(VariationTable, HoldsNothingBeyondTheFamilies) {
  int records = 0, names = 0;
  for (const Family& family : Families()) {
    records += family.records;
    names += std::max(family.names, 0);
  }
  // The sums are checked against fixed numbers as well, so a family dropped from the summary
  // together with its records does not go unnoticed.
  EXPECT_EQ(records, 271);
  EXPECT_EQ(names, 3340);
  EXPECT_EQ(VariationTable.records.size(), 271u);
  EXPECT_EQ(VariationTable.entries.size(), 3340u);
}

TEST(VariationTable, TagsOfTaggedRecords) {
  // Looks at the ends of each tagged range: 79 and 80, then 0 and 107, then 76. The pointers are
  // used unchecked, relying on these keys being in the table.
  EXPECT_EQ(FindVariationRecord(MsbLsb(83, 79))->tag, "PLG-DX_");
  EXPECT_EQ(FindVariationRecord(MsbLsb(83, 80))->tag, "PLG-DX_");
  EXPECT_EQ(FindVariationRecord(MsbLsb(84, 0))->tag, "PLG-AN_");
  EXPECT_EQ(FindVariationRecord(MsbLsb(84, 107))->tag, "PLG-AN_");
  EXPECT_EQ(FindVariationRecord(MsbLsb(100, 76))->tag, "PLG-AN_");
}

TEST(VariationTable, BoardNamesCarryTheirBoardsTag) {
  // Several MSBs share a tag. MSBs 84 and 100 are left out because their records list no names, so
  // no entry has them.
  const std::vector<std::pair<int, std::string>> tags = {
      {35, "PLG-DX_"}, {67, "PLG-DX_"}, {83, "PLG-DX_"}, {99, "PLG-DX_"},
      {36, "PLG-AN_"}, {80, "PLG-PF_"}, {81, "PLG-VL_"}};
  for (const VariationEntry& entry : VariationTable.entries) {
    const int msb = entry.key / 128;
    const auto tag =
        std::find_if(tags.begin(), tags.end(), [&](auto& t) { return t.first == msb; });
    const bool tagged = entry.name.starts_with("PLG-");
    // Works in both directions: a name under one of these MSBs must have a tag, and a name under
    // any other must not. The prefix is compared in full only when the MSB is listed.
    EXPECT_EQ(tagged, tag != tags.end()) << entry.name;
    if (tag != tags.end()) {
      EXPECT_TRUE(entry.name.starts_with(tag->second)) << entry.name;
    }
  }
}

TEST(VariationTable, KeysOutsideTheTableFindNoRecord) {
  // Mostly values just past a family's end: 33.2 after 33.0 to 33.1, 83.81 after 83.80, and 121.10
  // after 121.9. Bank 0.0, key 0, has no record either, and a negative key must be refused like
  // the rest.
  for (int key : {0, MsbLsb(0, 1), MsbLsb(0, 127), MsbLsb(2, 5), MsbLsb(33, 2), MsbLsb(83, 81),
                  MsbLsb(121, 10), MsbLsb(127, 127), MsbLsb(255, 255), -1}) {
    EXPECT_EQ(FindVariationRecord(key), nullptr) << key;
  }
}

// The test of the formatted names has a type of the same name. Both are in unnamed namespaces, so
// they stay separate types even when linked into one program.
struct NameCase {
  int msb, lsb, program;
  std::string_view name;  // empty: no name for the program
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << "bank " << c.msb << "." << c.lsb << " prog " << c.program;
}

class VariationNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(VariationNameTest, Lookup) {
  const auto& c = GetParam();
  // No fallback takes part here: a program without a name gives an empty view, which equals the
  // empty name of the case.
  EXPECT_EQ(FindVariationName(MsbLsb(c.msb, c.lsb), c.program), c.name);
}

// Bank 0.3 has names from program 1 to 61, so 0 and 62 must come back empty. Banks 33.0, 121.0 and
// 84.70 do have records but list no names. For 84.70 the lookup gives nothing, not even the tag,
// which is put in front of the fallback name only when the text is formatted.
INSTANTIATE_TEST_SUITE_P(
    Names, VariationNameTest,
    ::testing::Values(
        // The first and last names of the table, and neighbours of a record's ends.
        NameCase{0, 3, 1, "StereoBrightPiano"}, NameCase{0, 3, 0, ""},
        NameCase{0, 3, 61, "StereoBrassSection"}, NameCase{0, 3, 62, ""},
        NameCase{127, 0, 127, "Standard Kit MU100 Basic"},
        NameCase{127, 0, 126, "Standard Kit MU100 Native"},
        NameCase{0, 126, 17, "Drawbar  Organ #"}, NameCase{8, 0, 30, "Feedback Gt."},
        NameCase{8, 0, 31, "Gt.Feedback"}, NameCase{127, 0, 4, "Skim Kit"},
        NameCase{127, 0, 5, "Skim Kit"}, NameCase{121, 1, 0, "AcousticGrandPiano(wide)"},
        NameCase{121, 2, 24, "AcousticGuitar(nylon+key off)"}, NameCase{121, 9, 124, ""},
        // The last of two names for one program is the one that shows.
        NameCase{81, 114, 40, "PLG-VL_NuCello"}, NameCase{81, 114, 26, "PLG-VL_DestinyGtr"},
        NameCase{81, 114, 56, "PLG-VL_FluglHorn"}, NameCase{83, 0, 116, "PLG-DX_Janpany"},
        NameCase{83, 0, 117, ""}, NameCase{83, 0, 118, "PLG-DX_MM-SDr 1"},
        NameCase{83, 109, 14, "PLG-DX_Det.Bell"}, NameCase{99, 0, 123, "PLG-DX_No sound"},
        NameCase{99, 0, 127, ""}, NameCase{36, 0, 2, "PLG-AN_2001"},
        NameCase{67, 0, 52, "PLG-DX_Help Me!"}, NameCase{80, 105, 0, "PLG-PF_StTightMono"},
        NameCase{80, 105, 1, ""}, NameCase{33, 0, 0, ""}, NameCase{121, 0, 0, ""},
        NameCase{84, 70, 0, ""}));

}  // namespace
}  // namespace tessivo
