/*
 * Turns two hand-kept lists of names and picture numbers into the two tables indexed by program
 * number that the rest of the program reads. The melodic list has one row for each program, while
 * the drum list has a row only where a new kit begins, and its table is filled by carrying each
 * kit forward. The static_asserts check the lists before the tables are built from them, so a bad
 * row stops the build instead of showing up as a wrong name or picture at run time.
 */
#include "instrument_catalogue.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string_view>

namespace tessivo {
namespace {

// Source form of one entry: the name is a view of a literal with no size limit of its own, so
// RowsFit has to check it before EntryOf copies it into the fixed field.
struct CatalogueRow {
  int program;
  std::string_view name;
  std::uint8_t picture;
};

// The names are shown as they are, misspellings included.
constexpr CatalogueRow kGmCatalogue[] = {
    {0, "Grand Piano", 56},
    {1, "Bright Piano", 56},
    {2, "Electric Piano", 56},
    {3, "Honky-Tonk Piano", 32},
    {4, "Rhodes Piano", 24},
    {5, "Chorused Piano", 24},
    {6, "Harpsichord", 33},
    {7, "Clavinet", 33},
    {8, "Celesta", 16},
    {9, "Glockenspiel", 92},
    {10, "Music Box", 44},
    {11, "Vibraphone", 92},
    {12, "Marimba", 42},
    {13, "Xylophone", 42},
    {14, "Tubular Bells", 90},
    {15, "Dulcimer", 22},
    {16, "Hammond Organ", 52},
    {17, "Percussive Organ", 52},
    {18, "Rock Organ", 52},
    {19, "Church Organ", 62},
    {20, "Reed Organ", 62},
    {21, "Accordion", 1},
    {22, "Harmonica", 35},
    {23, "Tango Accordion", 82},
    {24, "Nylon Guitar", 47},
    {25, "Sleel Guitar", 74},
    {26, "Jazz Guitar", 39},
    {27, "Clean Guitar", 20},
    {28, "Muted Guitar", 45},
    {29, "Overdriven Guitar", 53},
    {30, "Distortion Guitar", 21},
    {31, "Guitar Harmonics", 34},
    {32, "Acoustic Bass", 0},
    {33, "Fingered Bass", 26},
    {34, "Picked Bass", 57},
    {35, "Fretless Bass", 30},
    {36, "Slap Bass 1", 69},
    {37, "Slap Bass 2", 69},
    {38, "Synth Bass 1 (Moog)", 76},
    {39, "Synth Bass 2 (Monster)", 76},
    {40, "Violin", 93},
    {41, "Viola", 93},
    {42, "Cello", 17},
    {43, "Contrabass", 14},
    {44, "Tremolo String", 75},
    {45, "Pizzicato String", 54},
    {46, "Orchestral Harp", 36},
    {47, "Timpani", 85},
    {48, "String Ensemble 1", 75},
    {49, "String Ensemble 2", 75},
    {50, "Synth Strings 1", 75},
    {51, "Synth Strings 2", 75},
    {52, "Choir Aahs", 94},
    {53, "Vioce Ooh", 94},
    {54, "Synth Vioce", 94},
    {55, "Orchestra Hit", 51},
    {56, "Trumpet", 89},
    {57, "Trombone", 88},
    {58, "Tuba", 91},
    {59, "Mute Trumpet", 89},
    {60, "French Horn", 28},
    {61, "Brass Section", 12},
    {62, "Synth Brass 1", 12},
    {63, "Synth Brass 2", 12},
    {64, "Soprano Sax", 70},
    {65, "Alto Sax", 3},
    {66, "Tenor Sax", 84},
    {67, "Baritone Sax", 9},
    {68, "Oboe", 48},
    {69, "English Horn", 25},
    {70, "Basson", 10},
    {71, "Clarinet", 18},
    {72, "Piccolo", 58},
    {73, "Flute", 27},
    {74, "Recorder", 61},
    {75, "Pan Flute", 55},
    {76, "Blown Bottle", 5},
    {77, "Shakuhachi", 66},
    {78, "Whistle", 95},
    {79, "Ocarina", 49},
    {80, "Square Lead", 71},
    {81, "Sawtooth Lead", 64},
    {82, "Calliope Lead", 78},
    {83, "Chiff Lead", 78},
    {84, "Charang Lead", 78},
    {85, "Voice Lead", 78},
    {86, "Fifths Lead", 78},
    {87, "Bass + Lead", 78},
    {88, "New Age Pad", 79},
    {89, "Warm Pad", 79},
    {90, "Polysynth Pad", 79},
    {91, "Choir Pad", 79},
    {92, "Bowed Pad", 79},
    {93, "Metallic Pad", 79},
    {94, "Halo Pad", 79},
    {95, "Sweep Pad", 79},
    {96, "FX1 Rain", 80},
    {97, "FX1 Sound Track", 80},
    {98, "FX1 Crystal", 80},
    {99, "FX1 Atmosphere", 80},
    {100, "FX1 Brightness", 80},
    {101, "FX1 Goblins", 80},
    {102, "FX1 Echoes", 80},
    {103, "FX1 Sci-Fi", 80},
    {104, "Sitar", 68},
    {105, "Banjo", 8},
    {106, "Shamisen", 67},
    {107, "Koto", 41},
    {108, "Kalimba", 40},
    {109, "Bag Pipe", 7},
    {110, "Fiddle", 93},
    {111, "Shanai", 2},
    {112, "Tinkle Bell", 86},
    {113, "Agogo", 2},
    {114, "Stell Drums", 72},
    {115, "Wood Block", 96},
    {116, "Taiko Drum", 81},
    {117, "Melodic Tom", 43},
    {118, "Synth Drum", 77},
    {119, "Reverse Cymbal", 60},
    {120, "Guitar Fret Noise", 29},
    {121, "Breat Noise", 6},
    {122, "Seashore", 65},
    {123, "Bird Tweet", 11},
    {124, "Telephone Ring", 83},
    {125, "Helicopter", 37},
    {126, "Applause", 4},
    {127, "Gun Shot", 31},
};

// Each kit also names the programs after it, up to the next kit; the last runs to 127.
constexpr CatalogueRow kDrumKitCatalogue[] = {
    {0, "Std.Drum", 73}, {8, "Room Drum", 63},  {16, "Power Drum", 59}, {24, "Electric Drum", 23},
    {25, "TR-808", 87},  {32, "Jazz Drum", 38}, {40, "Brush Drum", 13}, {48, "Orchestral Drum", 50},
};

// Ties position to number: row p must carry program p, so a missing, doubled or swapped row fails
// at the first mismatch. A list that is too short makes the loop read past its end, which a
// constant expression may not do, so the build stops there too. A list that is too long passes the
// loop and is caught by the size comparison.
constexpr bool CatalogueIsComplete() {
  for (int p = 0; p < kProgramCount; ++p) {
    if (kGmCatalogue[p].program != p) return false;
  }
  return std::size(kGmCatalogue) == kProgramCount;
}

// A name may have at most 99 characters, because the 100-byte field also needs its NUL; one of
// exactly 100 is refused. Pictures must be 0 to 96.
constexpr bool RowsFit(std::span<const CatalogueRow> rows) {
  for (const auto& row : rows) {
    if (row.name.size() >= kInstrumentNameSize || row.picture >= kPictureCount) return false;
  }
  return true;
}

static_assert(CatalogueIsComplete());
static_assert(RowsFit(kGmCatalogue) && RowsFit(kDrumKitCatalogue));
// DrumKitTable starts on row 0 without comparing its program, so a first kit at, say, 8 would
// wrongly name programs 0 to 7 as well.
static_assert(kDrumKitCatalogue[0].program == 0);

// The braces zero the whole entry first; the copy writes no terminator itself, so the NUL and the
// zeros after the name come from there.
constexpr InstrumentEntry EntryOf(const CatalogueRow& row) {
  InstrumentEntry entry{};
  std::copy(row.name.begin(), row.name.end(), entry.Name.begin());
  entry.PictureIndex = row.picture;
  return entry;
}

// Can take row p for program p without a search, since CatalogueIsComplete has held.
constexpr std::array<InstrumentEntry, kProgramCount> MelodicTable() {
  std::array<InstrumentEntry, kProgramCount> table{};
  for (int p = 0; p < kProgramCount; ++p) table[p] = EntryOf(kGmCatalogue[p]);
  return table;
}

constexpr std::array<InstrumentEntry, kProgramCount> DrumKitTable() {
  std::array<InstrumentEntry, kProgramCount> table{};
  std::size_t kit = 0;
  for (int p = 0; p < kProgramCount; ++p) {
    // Moves on by one row at most, and only when p equals the next kit's program, so rows must be
    // in strictly rising order: a repeated or smaller number would never match and would hold back
    // the kits after it. At p = 24 the kit becomes Electric Drum, at 25 TR-808, which stays
    // through 31 until Jazz Drum starts at 32. The size test comes first so that the last row has
    // no successor read.
    if (kit + 1 < std::size(kDrumKitCatalogue) && kDrumKitCatalogue[kit + 1].program == p) ++kit;
    table[p] = EntryOf(kDrumKitCatalogue[kit]);
  }
  return table;
}

}  // namespace

// Built by the compiler: the rows read them on every segment change, and a table that is
// never written costs nothing to keep right.
constexpr std::array<InstrumentEntry, kProgramCount> GmInstruments = MelodicTable();
// The header's extern declaration gives this constant external linkage; without that include,
// constexpr would keep it private to this source and other users would not link.
constexpr std::array<InstrumentEntry, kProgramCount> DrumKits = DrumKitTable();

}  // namespace tessivo
