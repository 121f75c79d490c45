// tessivo-scan and the player's synth agree on what every row of a real song sounds: the scan
// asks the voice resolver with a row's request, the player selects through the same resolver as
// it plays the song's messages one by one. Over the corpus, with a stack of two SoundFonts: a GS
// one of every GS variation the window names, over a General MIDI one.

#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "channel_voices.h"
#include "midi_rules.h"
#include "scan_report.h"
#include "sf2_builder.h"
#include "song_file.h"
#include "song_soundfonts.h"
#include "song_state.h"
#include "soundfont_file.h"
#include "soundfont_lookup.h"
#include "stack_entry_load.h"
#include "stack_soundfont.h"
#include "standard_evidence.h"
#include "synth_settings.h"
#include "synth_voices.h"
#include "variation_table.h"

namespace tessivo::testing {
namespace {

namespace fs = std::filesystem;

// Every GS variation tone the window names, at its bank, without the last name of a program
// (found by name then, or not at all): the window's names over the two SoundFonts.
std::vector<Sf2Preset> GsVariations() {
  std::vector<Sf2Preset> presets;
  for (const VariationEntry& entry : VariationTable.entries) {
    const int msb = entry.key / 128;
    const int lsb = entry.key % 128;
    if (lsb != 0 || msb < 1 || msb > 32 || entry.program % 5 == 0) continue;
    presets.push_back({std::string(entry.name.substr(0, 19)), msb, entry.program});
  }
  presets.push_back({"SFX", 128, 56});
  return presets;
}

// Every General MIDI program, and the kits of a few families.
std::vector<Sf2Preset> GeneralMidi() {
  std::vector<Sf2Preset> presets;
  for (int program = 0; program < 128; ++program) {
    presets.push_back({"GM " + std::to_string(program), 0, program});
  }
  for (int kit : {0, 8, 16, 24, 25, 32, 40, 48}) {
    presets.push_back({"Kit " + std::to_string(kit), 128, kit});
  }
  return presets;
}

class ScanPlayerAgreement : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(TESSIVO_CORPUS_DIR)) GTEST_SKIP() << "corpus missing";
    folder_ = fs::temp_directory_path() / ("tessivo-agreement-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    stack_ = {(folder_ / "gs.sf2").string(), (folder_ / "gm.sf2").string()};
    WriteSf2File(stack_[0], GsVariations());
    WriteSf2File(stack_[1], GeneralMidi());
    std::string error;
    std::string problems;
    lookup_ = scan::OpenSoundFonts(stack_, error, problems);
    if (!lookup_ && error.find("no synthesizer") != std::string::npos) GTEST_SKIP() << error;
    ASSERT_TRUE(lookup_) << error;
    ASSERT_TRUE(AllocateMidiFileBuffer());

    settings_ = new_fluid_settings();
    ApplySynthSettings(settings_, kPlayerSampleRate);
    synth_ = new_fluid_synth(settings_);
    AddSoundFontLoader(synth_, settings_);
    std::vector<StackSoundFont> stack;
    for (const std::string& path : stack_) {
      std::string problem;
      loaded_.emplace_back(synth_, SoundFontLoad{.path = path}, problem);
      ASSERT_TRUE(loaded_.back().Loaded()) << problem;
      stack.push_back(
          ReadStackSoundFont(loaded_.back().SoundFont(), loaded_.back().Id(), {.path = path}));
    }
    stack_presets_ = std::move(stack);
  }
  void TearDown() override {
    loaded_.clear();
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  std::vector<std::string> stack_;
  std::unique_ptr<scan::SoundingLookup> lookup_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  std::vector<LoadedSoundFont> loaded_;
  std::vector<StackSoundFont> stack_presets_;
};

// What the rows of the song's last segment say sounds, and what the synth's channels hold once
// the song has been played to its last program change: the same presets.
TEST_F(ScanPlayerAgreement, EveryRowSoundsWhatTheScanSays) {
  int files = 0;
  int rows = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(TESSIVO_CORPUS_DIR)) {
    const std::string path = entry.path().string();
    std::vector<std::uint8_t> bytes;
    SongEvents song;
    if (!ReadSongFile(path, bytes).empty() || !ReadSong(path, bytes, song).empty()) continue;
    const scan::Report report = scan::ScanFile(path, lookup_.get());
    if (report.segments.empty()) continue;
    ++files;
    // The song's own SoundFonts (the bank it carries) over the stack, as the player loads them.
    std::vector<StackEntryLoad> song_soundfonts;
    std::vector<StackSoundFont> stack;
    for (const StackEntry& own : SongSoundFonts(path)) {
      std::string problem;
      StackEntryLoad load =
          LoadStackEntry(synth_, own, {}, problem, LoadedSoundFont::Channels::kSelectLater);
      if (!load.soundfont.Loaded()) continue;
      stack.push_back(ReadStackSoundFont(load.soundfont.SoundFont(), load.soundfont.Id(), own));
      song_soundfonts.push_back(std::move(load));
    }
    stack.insert(stack.end(), stack_presets_.begin(), stack_presets_.end());
    SynthVoices voices(synth_);
    voices.SetResolver(std::make_shared<const VoiceResolver>(std::move(stack)));
    voices.Reset();
    // Up to the song's last program change: a reset some songs end with selects the pianos
    // again after the rows' last segment.
    std::size_t last = 0;
    // A bank select after a channel's last program change waits for the next one; the rows
    // show the song's last bank select.
    std::array<bool, midi::kChannelCount> bank_waits{};
    for (std::size_t i = 0; i < song.events.size(); ++i) {
      const SongEvent& event = song.events[i];
      if (event.kind != SongEventKind::kChannel) continue;
      const int channel = midi::ChannelOf(event.Status());
      if (midi::Kind(event.Status()) == midi::kProgramChange) {
        last = i;
        bank_waits[channel] = false;
      } else if (midi::Kind(event.Status()) == midi::kControlChange &&
                 (event.Data1() == midi::cc::kBankMsb || event.Data1() == midi::cc::kBankLsb)) {
        bank_waits[channel] = true;
      }
    }
    for (std::size_t i = 0; i <= last && i < song.events.size(); ++i) {
      voices.Send(song, song.events[i]);
    }
    for (const scan::Row& row : report.segments.back().rows) {
      const int channel = row.channel - 1;
      // The rows' segments start at whole seconds: a channel may have changed again since.
      const VoiceRequest asked = voices.Request(channel);
      if (asked.msb != row.msb || asked.lsb != row.lsb || asked.program != row.program) continue;
      if (bank_waits[channel]) continue;
      // A part a GS message made a drum part, or back, is named by the window as its channel
      // number has it: there the rows and the sound differ, and the tooltip does not know.
      if (asked.drum != IsDrumRequest(channel, row.msb, row.lsb, channel == midi::kDrumChannel)) {
        continue;
      }
      // The rows read the banks in the mode of the song's deciding reset; a song with several
      // resets may be in another one by now.
      if (asked.mode != ResetMode(DecidingResetMessage().View()).value_or(BankMode::kGs)) continue;
      // FluidSynth's mono mode switches the channels after a basic channel off.
      if (voices.Refused(channel)) continue;
      ++rows;
      const std::optional<ResolvedVoice>& held = voices.Selected(channel);
      ASSERT_EQ(held.has_value(), row.sounding.has_value()) << path << " channel " << row.channel;
      if (!held) continue;
      EXPECT_EQ(held->bank, row.sounding->bank) << path << " channel " << row.channel;
      EXPECT_EQ(held->program, row.sounding->program) << path << " channel " << row.channel;
      EXPECT_EQ(std::string(held->name), row.sounding->name) << path << " channel " << row.channel;
      // And the synth's channel holds that preset, from the channel's first note on.
      if (voices.WaitsForNote(channel)) {
        constexpr std::uint32_t kKey = 60;
        for (const std::uint32_t velocity : {1u, 0u}) {
          const std::uint32_t status = midi::kNoteOn | static_cast<std::uint32_t>(channel);
          voices.Send(song, {0, 0, status | kKey << 8 | velocity << 16, SongEventKind::kChannel});
        }
      }
      fluid_preset_t* preset = fluid_synth_get_channel_preset(synth_, channel);
      ASSERT_NE(preset, nullptr) << path;
      EXPECT_EQ(fluid_sfont_get_id(fluid_preset_get_sfont(preset)), held->soundfont_id) << path;
      EXPECT_EQ(fluid_preset_get_banknum(preset), held->bank) << path;
      EXPECT_EQ(fluid_preset_get_num(preset), held->program) << path;
      // The keys a kit lacks play from the Standard kit where the row says so.
      EXPECT_EQ(voices.FromStandardKit(channel).any(), row.sounding->keys_from_standard_kit)
          << path << " channel " << row.channel;
    }
  }
  std::printf("%d rows of %d files compared\n", rows, files);
  EXPECT_GT(files, 100);
  EXPECT_GT(rows, 500);
}

}  // namespace
}  // namespace tessivo::testing
