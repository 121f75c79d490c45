/*
 * Checks the complete tooltip of a channel row against literal text. Each case pairs what the
 * channel asks for and the text its row shows with what is known about the sound, and RowToolTip
 * turns the three into lines: the row text, the request, then what plays and through which output.
 * Two small builders make the common RowSounding values, and cases that need rarer fields write
 * the structure out.
 */
#include "row_tooltip.h"

#include <gtest/gtest.h>

#include "instrument_catalogue.h"

namespace tessivo {
namespace {

using State = RowSounding::State;

// Builds the answer of a synthesizer that found a preset. The match reason and
// keys_from_standard_kit keep their defaults, so cases about those fill in RowSounding themselves.
RowSounding Plays(int bank, int program, const char* name, bool fallback) {
  return {.state = State::kPreset,
          .output = "FluidR3_GM.sf2",
          .preset = {.bank = bank, .program = program, .name = name, .fallback = fallback}};
}

// For states without a preset. The output stays empty for kAsking and kUnknown, whose expected
// texts name no output.
RowSounding Told(State state, const char* output = "") {
  return {.state = state, .output = output, .preset = {}};
}

struct Case {
  // Names the case both in the parameter's printed form and in the message of a failed comparison.
  const char* what;
  ChannelRequest request;
  // Expected unchanged as the first line, including its spacing: "02.  Rhodes Piano" keeps both
  // blanks.
  const char* row_text;
  RowSounding sounding;
  // The whole text, with line feeds between the lines and none after the last.
  const char* tooltip;
};

class RowToolTipTest : public ::testing::TestWithParam<Case> {};

TEST_P(RowToolTipTest, Text) {
  // A reference is enough, as GoogleTest keeps the parameter alive while the test runs.
  const Case& c = GetParam();
  EXPECT_EQ(RowToolTip(c.request, c.row_text, c.sounding), c.tooltip) << c.what;
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

// The request line gives the bank as msb/lsb, so lsb 112 reads "0/112" and msb 8 reads "8/0". A
// melodic fallback that keeps its program names only the bank (program 4 gives "bank 0"), while a
// changed one names both (50 to 0 gives "bank 0 program 0"). Drum requests add the catalogue's kit
// name, which may differ from the preset's: kit 9 asks for "Room Drum" and plays "Room". With
// kUnknown the text ends after the request.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowToolTipTest,
    ::testing::Values(
        Case{"what was asked for sounds",
             {.channel = 2, .program = 40},
             "03. Violin",
             Plays(0, 40, "Violin", false),
             "03. Violin\nasks for bank 0/0, program 40\nplays Violin (bank 0, program 40)\n"
             "built-in synthesizer, SoundFont FluidR3_GM.sf2"},
        Case{"an XG variation the SoundFont lacks",
             {.channel = 1, .lsb = 112, .program = 4},
             "02.  Rhodes Piano",
             Plays(0, 4, "Rhodes EP", true),
             "02.  Rhodes Piano\nasks for bank 0/112, program 4\n"
             "the SoundFont has no bank 0/112 program 4: plays Rhodes EP, bank 0\n"
             "built-in synthesizer, SoundFont FluidR3_GM.sf2"},
        Case{"a program the SoundFont lacks",
             {.channel = 0, .program = 50},
             "01. Synth Strings 1",
             Plays(0, 0, "Grand", true),
             "01. Synth Strings 1\nasks for bank 0/0, program 50\n"
             "the SoundFont has no bank 0/0 program 50: plays Grand, bank 0 program 0\n"
             "built-in synthesizer, SoundFont FluidR3_GM.sf2"},
        Case{"a drum kit the SoundFont lacks",
             {.channel = 9, .program = 25, .drum = true},
             "10. TR-808",
             Plays(128, 0, "Standard", true),
             "10. TR-808\nasks for bank 0/0, program 25, drum kit TR-808\n"
             "the SoundFont has no drum kit 25: plays Standard, bank 128 program 0\n"
             "built-in synthesizer, SoundFont FluidR3_GM.sf2"},
        Case{
            "a kit lacking keys the Standard kit has",
            {.channel = 9, .program = 8, .drum = true},
            "10. Room",
            {.state = State::kPreset,
             .output = "FluidR3_GM.sf2",
             .preset = {.bank = 128, .program = 8, .name = "Room", .keys_from_standard_kit = true}},
            "10. Room\nasks for bank 0/0, program 8, drum kit Room Drum\n"
            "plays Room (bank 128, program 8); keys the kit lacks play from the Standard kit\n"
            "built-in synthesizer, SoundFont FluidR3_GM.sf2"},
        Case{"a kit fallen back to, lacking keys the Standard kit has",
             {.channel = 9, .program = 9, .drum = true},
             "10. Room 2",
             {.state = State::kPreset,
              .output = "FluidR3_GM.sf2",
              .preset = {.bank = 128,
                         .program = 8,
                         .name = "Room",
                         .fallback = true,
                         .match = "kit of the same family",
                         .keys_from_standard_kit = true}},
             "10. Room 2\nasks for bank 0/0, program 9, drum kit Room Drum\n"
             "the SoundFont has no drum kit 9: plays Room, bank 128 program 8 (fallback: kit of "
             "the same family); keys the kit lacks play from the Standard kit\n"
             "built-in synthesizer, SoundFont FluidR3_GM.sf2"},
        Case{"nothing at all to fall back to",
             {.channel = 9, .program = 0, .drum = true},
             "10. Std.Drum",
             Told(State::kSilent, "tiny.sf2"),
             "10. Std.Drum\nasks for bank 0/0, program 0, drum kit Std.Drum\n"
             "the SoundFont has no drum kit 0 and nothing to fall back to: the channel is "
             "silent\nbuilt-in synthesizer, SoundFont tiny.sf2"},
        Case{"an ALSA port",
             {.channel = 0, .msb = 8, .program = 4},
             "01.  Detuned EP 1",
             Told(State::kExternalPort, "128:0 Qsynth"),
             "01.  Detuned EP 1\nasks for bank 8/0, program 4\nplays on ALSA port 128:0 "
             "Qsynth: the instrument that sounds is up to the connected synthesizer"},
        Case{"the answer is on its way",
             {.channel = 0},
             "01. Grand Piano",
             Told(State::kAsking),
             "01. Grand Piano\nasks for bank 0/0, program 0\n"
             "asking the built-in synthesizer what it plays..."},
        Case{"a SoundFont that cannot be loaded",
             {.channel = 0},
             "01. Grand Piano",
             Told(State::kNoSoundFont, "broken.sf2"),
             "01. Grand Piano\nasks for bank 0/0, program 0\n"
             "the built-in synthesizer has no SoundFont it can load (broken.sf2)"},
        Case{"no output known",
             {.channel = 0},
             "01. Grand Piano",
             Told(State::kUnknown),
             "01. Grand Piano\nasks for bank 0/0, program 0"}));

}  // namespace
}  // namespace tessivo
