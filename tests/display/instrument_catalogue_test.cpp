/*
 * Checks the instrument names and picture numbers in the two catalogue tables, GmInstruments and
 * DrumKits. Picked entries are compared with expected values through a parameterized suite, then
 * one sweep over both tables checks rules that hold for every entry. The tests only read the
 * tables and share nothing else, so they can run in any order within a process that has not
 * altered the catalogue.
 */
#include "instrument_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tessivo {
namespace {

struct CatalogueCase {
  // Points at the whole table, so that one case type serves both GmInstruments and DrumKits.
  const std::array<InstrumentEntry, kProgramCount>* table;
  // Zero-based index into the table. It must stay below kProgramCount, because operator[] checks
  // no range.
  int program;
  const char* name;
  int picture;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CatalogueCase. The table is told by its address: program 25 prints as "gm 25" or "kit 25".
void PrintTo(const CatalogueCase& c, std::ostream* os) {
  *os << (c.table == &DrumKits ? "kit " : "gm ") << c.program;
}

// No show has run in this process: the tables hold the catalogue from program start.
class CatalogueTest : public ::testing::TestWithParam<CatalogueCase> {};

TEST_P(CatalogueTest, NameAndPicture) {
  const auto& c = GetParam();
  const InstrumentEntry& entry = (*c.table)[c.program];
  // Compares the characters, not the pointers, so the expected text must match the table letter
  // for letter.
  EXPECT_STREQ(entry.Name.data(), c.name);
  EXPECT_EQ(entry.PictureIndex, c.picture);
}

INSTANTIATE_TEST_SUITE_P(Entries, CatalogueTest,
                         ::testing::Values(CatalogueCase{&GmInstruments, 0, "Grand Piano", 56},
                                           CatalogueCase{&GmInstruments, 1, "Bright Piano", 56},
                                           CatalogueCase{&GmInstruments, 2, "Electric Piano", 56},
                                           CatalogueCase{&GmInstruments, 25, "Sleel Guitar", 74},
                                           CatalogueCase{&GmInstruments, 39,
                                                         "Synth Bass 2 (Monster)", 76},
                                           CatalogueCase{&GmInstruments, 53, "Vioce Ooh", 94},
                                           CatalogueCase{&GmInstruments, 70, "Basson", 10},
                                           CatalogueCase{&GmInstruments, 82, "Calliope Lead", 78},
                                           CatalogueCase{&GmInstruments, 87, "Bass + Lead", 78},
                                           CatalogueCase{&GmInstruments, 114, "Stell Drums", 72},
                                           CatalogueCase{&GmInstruments, 121, "Breat Noise", 6},
                                           CatalogueCase{&GmInstruments, 127, "Gun Shot", 31},
                                           CatalogueCase{&DrumKits, 0, "Std.Drum", 73},
                                           CatalogueCase{&DrumKits, 7, "Std.Drum", 73},
                                           CatalogueCase{&DrumKits, 8, "Room Drum", 63},
                                           CatalogueCase{&DrumKits, 23, "Power Drum", 59},
                                           CatalogueCase{&DrumKits, 24, "Electric Drum", 23},
                                           CatalogueCase{&DrumKits, 25, "TR-808", 87},
                                           CatalogueCase{&DrumKits, 31, "TR-808", 87},
                                           CatalogueCase{&DrumKits, 32, "Jazz Drum", 38},
                                           CatalogueCase{&DrumKits, 47, "Brush Drum", 13},
                                           CatalogueCase{&DrumKits, 48, "Orchestral Drum", 50},
                                           CatalogueCase{&DrumKits, 49, "Orchestral Drum", 50},
                                           CatalogueCase{&DrumKits, 127, "Orchestral Drum", 50}));

TEST(Catalogue, EveryNameIsShortAndZeroPaddedAndEveryPictureInUse) {
  std::size_t longest = 0;
  for (const auto* table : {&GmInstruments, &DrumKits}) {
    for (const InstrumentEntry& entry : *table) {
      // Every name needs a zero inside its array, since strlen reads on until it finds one.
      const std::size_t length = std::strlen(entry.Name.data());
      longest = std::max(longest, length);
      EXPECT_GT(length, 0u);
      // Starts at the terminator itself, so no stray characters may follow a shorter name.
      EXPECT_TRUE(std::all_of(entry.Name.begin() + length, entry.Name.end(),
                              [](char c) { return c == '\0'; }));
      EXPECT_LT(entry.PictureIndex, kPictureCount);
      // These three pictures are in the list but belong to no instrument.
      EXPECT_NE(entry.PictureIndex, 15);
      EXPECT_NE(entry.PictureIndex, 19);
      EXPECT_NE(entry.PictureIndex, 46);
    }
  }
  // An exact figure rather than a limit: "Synth Bass 2 (Monster)" has 22 characters. A longer name
  // added to either table fails here.
  EXPECT_EQ(longest, 22u);
}

}  // namespace
}  // namespace tessivo
