/*
 * Checks the row text that FormatVariationName writes for a channel, its program and its bank, and
 * the side effect some banks have on the song's standard and on a panel. The function reads the
 * banks from the global Song and reaches the panel through the global Window, so the fixture
 * resets both before each test and puts a recording indicator in the panel's place. A table of
 * cases covers single texts, and further tests cover the panel, every key of VariationTable and
 * arguments out of range.
 */
#include "variation_names.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "instrument_catalogue.h"
#include "recording_parts.h"
#include "song_state.h"
#include "variation_table.h"

namespace tessivo {
namespace {

// Must differ from every kStandard value, or a case expecting that standard would be taken as
// expecting no effect.
constexpr int kUnchanged = -1;

struct NameCase {
  // The channel counts from 0 while the text counts from 1, so channel 2 gives "03.".
  int channel, program, msb, lsb;
  const char* text;
  int standard;  // SongStandard afterwards, from kStandardGm; kUnchanged when no effect
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << "ch " << c.channel + 1 << " prog " << c.program << " bank " << c.msb << "." << c.lsb;
}

// Also used by TEST_F tests, which run without a parameter and must not call GetParam.
class FormatVariationNameTest : public ::testing::TestWithParam<NameCase> {
 protected:
  void SetUp() override {
    Song.BankMsb.fill(0);
    Song.BankLsb.fill(0);
    Song.SongStandard = kStandardGm;
    Window.Panel21 = &indicator_;
  }
  // Runs before indicator_ is destroyed, so that the global never points at a dead object.
  void TearDown() override { Window.Panel21 = nullptr; }

  // Sets the banks of this one channel and leaves the song's standard alone, so effects of
  // successive calls stay visible.
  std::string Format(int channel, int program, int msb, int lsb) {
    Song.BankMsb[channel] = static_cast<std::uint8_t>(msb);
    Song.BankLsb[channel] = static_cast<std::uint8_t>(lsb);
    std::array<char, kRowTextSize> buffer;
    // With no zero left in the buffer beforehand, the text ends properly only if the function
    // writes its own terminator.
    buffer.fill('x');
    FormatVariationName(buffer.data(), channel, program);
    return buffer.data();
  }

  testing::RecordingIndicator indicator_;
};

TEST_P(FormatVariationNameTest, Text) {
  const auto& c = GetParam();
  EXPECT_EQ(Format(c.channel, c.program, c.msb, c.lsb), c.text);
  EXPECT_EQ(Song.SongStandard, c.standard == kUnchanged ? kStandardGm : c.standard);
  // The panel must be left untouched exactly when no effect is expected.
  EXPECT_EQ(indicator_.calls.empty(), c.standard == kUnchanged);
}

// Neighbouring programs on one bank show that a name belongs to a bank and program together: bank
// 0.64 gives "ConcertGrand" for program 0, but the catalogue's "Electric Piano" for program 2. A
// fallback name may still carry a prefix, as in "PLG-AN_Grand Piano" on bank 84.70. The standard
// follows the bank even when the name falls back: 81.112 with program 0 gives plain "Grand Piano"
// and still sets kStandardXgVl.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatVariationNameTest,
    ::testing::Values(NameCase{2, 16, 0, 3, "03.  StereoDrawbarOrgan", kUnchanged},
                      NameCase{2, 17, 0, 3, "03.  Percussive Organ", kUnchanged},
                      NameCase{9, 0, 127, 0, "10.  Standard Kit", kUnchanged},
                      NameCase{9, 10, 127, 0, "10.  Room Drum", kUnchanged},
                      // Only the drum channel falls back to kit names, whatever the bank.
                      NameCase{3, 10, 127, 0, "04.  Music Box", kUnchanged},
                      NameCase{9, 1, 0, 3, "10.  StereoBrightPiano", kUnchanged},
                      NameCase{0, 0, 84, 70, "01.  PLG-AN_Grand Piano", kUnchanged},
                      NameCase{9, 25, 83, 79, "10.  PLG-DX_TR-808", kUnchanged},
                      NameCase{15, 127, 100, 76, "16.  PLG-AN_Gun Shot", kUnchanged},
                      NameCase{4, 5, 33, 0, "05.  Chorused Piano", kStandardXgVl},
                      NameCase{4, 5, 33, 1, "05.  Chorused Piano", kStandardXgVl},
                      NameCase{0, 77, 121, 0, "01.  Shakuhachi", kStandardGm2},
                      NameCase{0, 0, 2, 5, "01.  Grand Piano", kUnchanged},
                      NameCase{0, 0, 0, 64, "01.  ConcertGrand", kUnchanged},
                      NameCase{0, 2, 0, 64, "01.  Electric Piano", kUnchanged},
                      NameCase{0, 30, 8, 0, "01.  Feedback Gt.", kUnchanged},
                      NameCase{0, 31, 8, 0, "01.  Gt.Feedback", kUnchanged},
                      NameCase{0, 17, 0, 126, "01.  Drawbar  Organ #", kUnchanged},
                      NameCase{0, 125, 121, 9, "01.  Burst Noise", kStandardGm2},
                      NameCase{0, 124, 121, 9, "01.  Telephone Ring", kStandardGm2},
                      NameCase{0, 126, 127, 0, "01.  Standard Kit MU100 Native", kUnchanged},
                      NameCase{0, 4, 127, 0, "01.  Skim Kit", kUnchanged},
                      NameCase{0, 5, 127, 0, "01.  Skim Kit", kUnchanged},
                      NameCase{0, 0, 1, 0, "01.  Grand Piano", kUnchanged},
                      NameCase{0, 0, 35, 0, "01.  PLG-DX_BRASS 1", kUnchanged},
                      NameCase{0, 64, 35, 0, "01.  Soprano Sax", kUnchanged},
                      NameCase{9, 127, 36, 1, "10.  PLG-AN_Harmosync", kUnchanged},
                      NameCase{3, 21, 81, 112, "04.  PLG-VL_SqueezeOrg", kStandardXgVl},
                      NameCase{3, 0, 81, 112, "04.  Grand Piano", kStandardXgVl},
                      NameCase{0, 40, 81, 114, "01.  PLG-VL_NuCello", kStandardXgVl},
                      NameCase{0, 116, 83, 0, "01.  PLG-DX_Janpany", kUnchanged},
                      NameCase{0, 117, 83, 0, "01.  Melodic Tom", kUnchanged},
                      NameCase{0, 118, 83, 0, "01.  PLG-DX_MM-SDr 1", kUnchanged},
                      NameCase{0, 0, 80, 105, "01.  PLG-PF_StTightMono", kUnchanged},
                      NameCase{0, 1, 80, 105, "01.  Bright Piano", kUnchanged},
                      NameCase{0, 14, 83, 109, "01.  PLG-DX_Det.Bell", kUnchanged},
                      // Bank values above 127 find no record.
                      NameCase{0, 0, 200, 200, "01.  Grand Piano", kUnchanged},
                      NameCase{9, 48, 255, 255, "10.  Orchestral Drum", kUnchanged}));

TEST_F(FormatVariationNameTest, EffectSetsTheStandardThenColoursThenCaption) {
  // Starts from something other than the fixture's GM, so the change does not depend on that
  // standard.
  Song.SongStandard = kStandardXg;
  Format(0, 0, 81, 119);
  EXPECT_EQ(Song.SongStandard, kStandardXgVl);
  EXPECT_EQ(indicator_.calls, (std::vector<std::string>{"color", "font", "caption"}));
  EXPECT_EQ(indicator_.color, kGreen);
  EXPECT_EQ(indicator_.font_color, kYellow);
  EXPECT_EQ(indicator_.caption, "XG-VL - Yamaha");

  // Nothing is reset in between: a later effect must replace the standard, colours and caption of
  // the earlier one.
  Format(0, 0, 121, 3);
  EXPECT_EQ(Song.SongStandard, kStandardGm2);
  EXPECT_EQ(indicator_.color, kYellow);
  EXPECT_EQ(indicator_.font_color, kBlack);
  EXPECT_EQ(indicator_.caption, "GM2 - Standard");
}

TEST_F(FormatVariationNameTest, EffectAppliesWithoutAnIndicator) {
  // The standard must change even when there is no panel to show it.
  Window.Panel21 = nullptr;
  Format(0, 0, 33, 1);
  EXPECT_EQ(Song.SongStandard, kStandardXgVl);
}

// Every key of the table, on every program, leaves a short, complete text in the buffer.
TEST_F(FormatVariationNameTest, EveryTextFitsTheBuffer) {
  std::size_t longest = 0;
  for (const VariationRecord& record : VariationTable.records) {
    // Channel 9 is the drum channel, where names can fall back to drum kits; channel 0 stands for
    // the melodic ones.
    for (int channel : {0, 9}) {
      for (int program = 0; program < kProgramCount; ++program) {
        // A key packs both bank bytes as msb * 128 + lsb: bank 33.1 is 4225, which splits back
        // into 33 and 1.
        const std::string text = Format(channel, program, record.key / 128, record.key % 128);
        ASSERT_LT(text.size(), kRowTextSize);
        // The prefix, such as "01.  ", takes five characters, so a sixth means there is a name.
        // ASSERT stops here, before substr and stoi could throw on a text too short for them.
        ASSERT_GT(text.size(), 5u);
        EXPECT_EQ(text.substr(2, 3), ".  ");
        EXPECT_EQ(std::stoi(text.substr(0, 2)), channel + 1);
        longest = std::max(longest, text.size());
      }
    }
  }
  // Prefix included, so the longest name has 31 characters and the buffer needs at least 37 with
  // the terminator.
  EXPECT_EQ(longest, 36u);
}

TEST_F(FormatVariationNameTest, OutOfRangeArgumentsGiveAnEmptyText) {
  std::array<char, kRowTextSize> buffer;
  buffer.fill('x');
  // Called directly because Format would first use the channel as an index into the bank arrays.
  // 16 and 128 are the first values past the valid ranges.
  FormatVariationName(buffer.data(), 16, 0);
  EXPECT_EQ(buffer[0], '\0');
  // Filled again, or the zero left by the first call would satisfy the second check.
  buffer.fill('x');
  FormatVariationName(buffer.data(), 0, 128);
  EXPECT_EQ(buffer[0], '\0');
}

}  // namespace
}  // namespace tessivo
