#include "song_presets.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "midi_fixture.h"
#include "reset_stand_ins.h"
#include "sf2_builder.h"
#include "soundfont_file.h"
#include "soundfont_search.h"
#include "stack_soundfont.h"
#include "synth_output.h"
#include "synth_settings.h"
#include "synth_voices.h"
#include "transport.h"

namespace tessivo {

// Failures name presets as bank:program.
inline void PrintTo(const PresetNumber& preset, std::ostream* out) {
  *out << preset.bank << ':' << preset.program;
}

namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Sf2Samples;
using testing::Song;
using testing::Track;

// Every preset over a sample of its own, so that a preset's samples load only with it.
const std::vector<testing::Sf2Preset> kPresets = {
    {"Grand", 0, 0},    {"E.Piano", 0, 4},  {"E.Piano GS", 8, 4}, {"Organ", 0, 19},
    {"Guitar", 0, 24},  {"Strings", 0, 48}, {"Standard", 128, 0}, {"Room", 128, 8},
    {"Power", 128, 16}, {"Brush", 128, 40},
};

// A GS message to device 16, with its checksum.
Bytes GsMessage(std::uint8_t a1, std::uint8_t a2, std::uint8_t a3, std::uint8_t value) {
  // The low seven bits of address, value and checksum together have to be 0. For 40 13 15 01 the
  // sum is 64 + 19 + 21 + 1 = 105, so the checksum is 23 (0x17). The outer remainder turns a
  // result of 128 into 0, as a data byte goes no higher than 127.
  const int sum = a1 + a2 + a3 + value;
  return {
      0x41, 0x10, 0x42, 0x12, a1, a2, a3, value, static_cast<std::uint8_t>((128 - sum % 128) % 128),
      0xF7};
}
const Bytes kXgSystemOn = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

SongEvents Events(const Bytes& file) {
  SongEvents song;
  EXPECT_EQ(BuildSongEvents(file, song), SongReadResult::kRead);
  return song;
}

// Times are deltas, so the closing note follows whatever events the case has put in the track.
SongEvents OneTrack(Track track) {
  return Events(Song(0, 480, {track.NoteOn(0, 0, 60).NoteOff(480, 0, 60).End()}));
}

// A synth as the player makes it, over the test SoundFont, and the reads it makes counted.
class SongPresetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tessivo-presets-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    path_ = (folder_ / "own-samples.sf2").string();
    WriteSf2File(path_, kPresets, Sf2Samples::kOnePerPreset);
    settings_ = new_fluid_settings();
    ApplySynthSettings(settings_, kPlayerSampleRate);
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    synth_ = new_fluid_synth(settings_);
    AddSoundFontLoader(synth_, settings_);
    std::string problem;
    soundfont_ = LoadedSoundFont(synth_, {.path = path_}, problem);
    ASSERT_TRUE(soundfont_.Loaded()) << problem;
    soundfont_id_ = soundfont_.Id();
  }
  void TearDown() override {
    soundfont_.Unload();
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The player's voice resolver over the test SoundFont.
  std::shared_ptr<const VoiceResolver> Resolver() {
    return std::make_shared<const VoiceResolver>(
        std::vector{ReadStackSoundFont(soundfont_.SoundFont(), soundfont_id_, {})});
  }
  // What a planner over it selects from the test SoundFont.
  std::vector<PresetNumber> PlanOf(const SongPresetPlanner& planner, const SongEvents& song) {
    auto plan = planner.PresetsOf(song);
    EXPECT_LE(plan.size(), 1u);
    return plan[soundfont_id_];
  }

  // How often the synth opens the file to read samples while `work` runs on this thread.
  template <class Work>
  int OpensDuring(Work work) {
    std::atomic<int> opened{0};
    reads_.opened = &opened;
    const SoundFontReads reads(reads_);
    work();
    reads_.opened = nullptr;
    return opened.load();
  }
  std::size_t Pin(const std::vector<PresetNumber>& wanted, std::vector<PresetNumber>& pinned) {
    return PinPresets(synth_, soundfont_, wanted, pinned, reads_);
  }

  fs::path folder_;
  std::string path_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  LoadedSoundFont soundfont_;
  int soundfont_id_ = -1;
  SoundFontLoad reads_;
};

struct PlanCase {
  const char* what;
  SongEvents song;
  std::vector<PresetNumber> presets;  // for channels that take program changes at once
  // What of them channels that take program changes at their next notes need not (the
  // player's).
  std::vector<PresetNumber> not_at_next_note = {};
};

TEST_F(SongPresetsTest, ASongsPresetsAreWhatTheResolverSelectsForIt) {
  const Bytes gs_reset = GsMessage(0x40, 0x00, 0x7F, 0x00);
  const std::vector<PlanCase> cases = {
      {"notes only: the reset's piano where a note plays it", OneTrack(Track()), {{0, 0}}},
      {"a program change before the channel's first note: no piano",
       OneTrack(Track().Program(0, 0, 19)),
       {{0, 19}}},
      {"a drum note on channel 10 without a program change: the standard kit",
       OneTrack(Track().NoteOn(0, 9, 36).NoteOff(10, 9, 36)),
       {{0, 0}, {128, 0}}},
      {"a reset mid-song, then a note on the channel: its piano again",
       OneTrack(Track().Program(0, 0, 19).NoteOn(0, 0, 48).NoteOff(480, 0, 48).Sysex(0, gs_reset)),
       {{0, 0}, {0, 19}}},
      {"a reset mid-song with a program change before the next note: no piano",
       OneTrack(Track()
                    .Program(0, 0, 19)
                    .NoteOn(0, 0, 48)
                    .NoteOff(480, 0, 48)
                    .Sysex(0, gs_reset)
                    .Program(0, 0, 24)),
       {{0, 19}, {0, 24}}},
      {"a program change no note plays: nothing of it",
       OneTrack(Track().Program(0, 1, 48)),
       {{0, 0}}},
      {"a program change late in the song",
       OneTrack(Track().NoteOn(0, 1, 60).NoteOff(9600, 1, 60).Program(0, 1, 48).NoteOn(0, 1, 62)),
       {{0, 0}, {0, 48}}},
      {"a GS bank, and a bank the SoundFont lacks falling back to its capital tone",
       OneTrack(Track()
                    .Bank(0, 1, 8, 0)
                    .Program(0, 1, 4)
                    .Bank(0, 2, 9, 0)
                    .Program(0, 2, 24)
                    .NoteOn(0, 1, 60)
                    .NoteOn(0, 2, 60)),
       {{0, 0}, {0, 24}, {8, 4}}},
      {"channel 10's kits, a kit the SoundFont lacks falling back to the standard kit",
       OneTrack(Track()
                    .Program(0, 9, 8)
                    .NoteOn(0, 9, 36)
                    .NoteOff(10, 9, 36)
                    .Program(960, 9, 99)
                    .NoteOn(0, 9, 36)),
       {{0, 0}, {128, 0}, {128, 8}}},
      {"a part made a drum part by GS system exclusive",
       OneTrack(
           Track().Sysex(0, GsMessage(0x40, 0x13, 0x15, 0x01)).Program(0, 2, 40).NoteOn(0, 2, 36)),
       {{0, 0}, {128, 40}}},
      {"XG: bank 127 makes a drum channel",
       OneTrack(
           Track().Sysex(0, kXgSystemOn).Bank(0, 3, 127, 0).Program(0, 3, 16).NoteOn(0, 3, 36)),
       {{0, 0}, {128, 16}}},
      {"a bank select after the program change: what a seek's chase selects",
       OneTrack(Track().Program(0, 4, 4).NoteOn(0, 4, 60).NoteOff(10, 4, 60).Bank(960, 4, 8, 0)),
       {{0, 0}, {0, 4}, {8, 4}}},
      {"a program change once the channel has played, and no note after it",
       OneTrack(Track().NoteOn(0, 1, 60).NoteOff(480, 1, 60).Program(0, 1, 48)),
       {{0, 0}, {0, 48}},
       {{0, 48}}},
      {"a program changed twice between the channel's notes",
       OneTrack(Track()
                    .NoteOn(0, 1, 60)
                    .NoteOff(480, 1, 60)
                    .Program(0, 1, 48)
                    .Program(480, 1, 24)
                    .NoteOn(0, 1, 62)),
       {{0, 0}, {0, 24}, {0, 48}},
       {{0, 48}}},
  };
  const SongPresetPlanner at_once(Resolver());
  const SongPresetPlanner at_next_note(Resolver(), SynthVoices::Changes::kAtNextNote);
  for (const PlanCase& plan : cases) {
    EXPECT_EQ(PlanOf(at_once, plan.song), plan.presets) << plan.what;
    std::vector<PresetNumber> played = plan.presets;
    std::erase_if(played, [&](const PresetNumber& preset) {
      return std::find(plan.not_at_next_note.begin(), plan.not_at_next_note.end(), preset) !=
             plan.not_at_next_note.end();
    });
    EXPECT_EQ(PlanOf(at_next_note, plan.song), played) << plan.what << ", at the next note";
  }
}

// A program change the channel takes at its next note is needed from that note on: a song
// starts without the presets its channels select long before they play them.
TEST_F(SongPresetsTest, AProgramChangeTakenAtTheNextNoteIsNeededFromThatNote) {
  // 960 ticks are a second at the song's 120 beats a minute; the channels play from the start.
  const SongEvents song = OneTrack(Track()
                                       .NoteOn(0, 1, 50)
                                       .NoteOn(0, 2, 50)
                                       .NoteOff(96, 1, 50)
                                       .NoteOff(0, 2, 50)
                                       .Program(0, 1, 48)
                                       .NoteOn(864, 1, 60)
                                       .NoteOff(480, 1, 60)
                                       .Program(0, 1, 24)
                                       .Program(0, 2, 19)
                                       .NoteOn(960, 2, 60));
  const std::map<PresetNumber, std::int64_t> at_notes = {
      {{0, 0}, 0}, {{0, 19}, 2'500'000}, {{0, 48}, 1'000'000}};
  const SongPresetPlanner at_next_note(Resolver(), SynthVoices::Changes::kAtNextNote);
  EXPECT_EQ(at_next_note.PresetTimesOf(song).at(soundfont_id_), at_notes);
  // Taken at once, each is needed from its program change.
  const std::map<PresetNumber, std::int64_t> at_changes = {
      {{0, 0}, 0}, {{0, 19}, 1'500'000}, {{0, 24}, 1'500'000}, {{0, 48}, 100'000}};
  EXPECT_EQ(SongPresetPlanner(Resolver()).PresetTimesOf(song).at(soundfont_id_), at_changes);
  const SplitPlan split = SplitAt(at_next_note.PresetTimesOf(song), 1'000'000);
  EXPECT_EQ(split.first.at(soundfont_id_), (std::vector<PresetNumber>{{0, 0}, {0, 48}}));
  EXPECT_EQ(split.later, (std::vector<TimedPreset>{{2'500'000, soundfont_id_, {0, 19}}}));
}

TEST_F(SongPresetsTest, ThePlanDoesNotDependOnTheSongBefore) {
  SongPresetPlanner planner(Resolver());
  const SongEvents xg =
      OneTrack(Track().Sysex(0, kXgSystemOn).Bank(0, 0, 127, 0).Program(0, 0, 16));
  const SongEvents plain = OneTrack(Track().Program(0, 0, 16));
  const std::vector<PresetNumber> alone = PlanOf(planner, plain);
  PlanOf(planner, xg);
  EXPECT_EQ(PlanOf(planner, plain), alone);
  EXPECT_EQ(alone, (std::vector<PresetNumber>{{0, 0}}));  // no melodic 0:16 here
}

TEST_F(SongPresetsTest, AProgramChangeAfterThePinsReadsNothingEvenAfterAReset) {
  SongPresetPlanner planner(Resolver());
  const SongEvents song = OneTrack(Track()
                                       .Program(0, 1, 48)
                                       .NoteOn(0, 1, 60)
                                       .NoteOff(10, 1, 60)
                                       .Program(960, 9, 8)
                                       .NoteOn(0, 9, 36)
                                       .NoteOff(10, 9, 36));
  std::vector<PresetNumber> pinned;
  EXPECT_GT(OpensDuring([&] { Pin(PlanOf(planner, song), pinned); }), 0);
  // As the player has them: FluidSynth's own reset selects these, not the SoundFont's.
  ResetStandIns stand_ins;
  stand_ins.PutOnTop(synth_);
  SynthVoices voices(synth_);
  voices.SetResolver(Resolver());
  const int opens = OpensDuring([&] {
    voices.Reset();
    for (const SongEvent& event : song.events) voices.Send(song, event);
  });
  EXPECT_EQ(opens, 0);
  // The count is no dead figure: a preset left out is read at its program change.
  EXPECT_EQ(OpensDuring([&] { fluid_synth_program_change(synth_, 2, 24); }), 1);
}

// The player's render, held short of a note whose preset is not in yet: the program change
// before it (the channel has played already) is handed over and waits for the note, the
// song's clock stands still, and once the preset is in the note plays it, once. Had the
// program change reached the synth before its preset was in, the render would have read
// samples and the channel stayed silent.
TEST_F(SongPresetsTest, ANoteHeldForItsPresetPlaysItOnceWhenItIsIn) {
  constexpr int kChannel = 1;
  constexpr int kKey = 60;
  const auto song = std::make_shared<const SongEvents>(OneTrack(Track()
                                                                    .NoteOn(0, kChannel, 50)
                                                                    .NoteOff(96, kChannel, 50)
                                                                    .Program(0, kChannel, 48)
                                                                    .NoteOn(864, kChannel, kKey)
                                                                    .NoteOff(480, kChannel, kKey)));
  const SongPresetPlanner planner(Resolver(), SynthVoices::Changes::kAtNextNote);
  const std::map<PresetNumber, std::int64_t> times = planner.PresetTimesOf(*song).at(soundfont_id_);
  ASSERT_EQ(times.count({0, 48}), 1u);
  const std::int64_t strings_at = times.at({0, 48});
  EXPECT_EQ(strings_at, 1'000'000);
  // Everything else is in; the render may go up to the strings' note.
  std::vector<PresetNumber> pinned;
  std::vector<PresetNumber> wanted;
  for (const auto& [preset, micros] : times) {
    if (preset != PresetNumber{0, 48}) wanted.push_back(preset);
  }
  Pin(wanted, pinned);
  ResetStandIns stand_ins;
  stand_ins.PutOnTop(synth_);
  RenderHold hold;
  hold.SetReadyUntil(strings_at);
  SynthOutput output(synth_, kPlayerSampleRate, &hold);
  output.Voices().SetResolver(Resolver(), SynthVoices::Selection::kLater);
  Transport transport;
  transport.Load(song);
  transport.Play();
  std::vector<float> left(SynthOutput::kBlockFrames), right(SynthOutput::kBlockFrames);
  const auto voices_on_key = [&] {
    std::vector<fluid_voice_t*> voices(64);
    fluid_synth_get_voicelist(synth_, voices.data(), static_cast<int>(voices.size()), -1);
    return std::count_if(voices.begin(), voices.end(), [](fluid_voice_t* voice) {
      return voice != nullptr && fluid_voice_is_on(voice) &&
             fluid_voice_get_channel(voice) == kChannel && fluid_voice_get_key(voice) == kKey;
    });
  };
  // Two seconds of frames: the clock stops short of the note.
  const int held_opens = OpensDuring([&] {
    output.Voices().Reset();
    for (int block = 0; block < 2 * kPlayerSampleRate / SynthOutput::kBlockFrames; ++block) {
      output.Render(transport, left, right);
    }
  });
  EXPECT_EQ(held_opens, 0);
  EXPECT_LT(transport.PositionMicros(), strings_at);
  EXPECT_GT(transport.PositionMicros(), strings_at / 2);
  EXPECT_EQ(output.Voices().Request(kChannel).program, 48);
  EXPECT_TRUE(output.Voices().WaitsForNote(kChannel));
  EXPECT_EQ(voices_on_key(), 0);

  // The device's thread pins it, then lets the render go on.
  wanted.insert(std::upper_bound(wanted.begin(), wanted.end(), PresetNumber{0, 48}),
                PresetNumber{0, 48});
  Pin(wanted, pinned);
  hold.SetReadyUntil(RenderHold::kUnlimited);
  long most = 0;
  const int opens = OpensDuring([&] {
    for (int block = 0; block < 100 && most == 0; ++block) {
      output.Render(transport, left, right);
      most = std::max(most, static_cast<long>(voices_on_key()));
    }
  });
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(most, 1);
  EXPECT_FALSE(output.Voices().WaitsForNote(kChannel));
  fluid_preset_t* preset = fluid_synth_get_channel_preset(synth_, kChannel);
  ASSERT_NE(preset, nullptr);
  EXPECT_STREQ(fluid_preset_get_name(preset), "Strings");
}

// The render looks at the hold before its pump, then pumps; a seek that lands in between, past
// the presets that are in, starts no chase and hands over no note there: the pump asks the
// output again under the transport's lock. Else the note's channel would take its preset in the
// render, read as silence, and stay silent.
TEST_F(SongPresetsTest, ASeekBetweenTheRendersHoldCheckAndItsPumpWaitsForThePresetsThere) {
  constexpr int kChannel = 1;
  const auto song = std::make_shared<const SongEvents>(OneTrack(Track()
                                                                    .Program(3840, kChannel, 48)
                                                                    .NoteOn(0, kChannel, 60)
                                                                    .NoteOff(1920, kChannel, 60)));
  const SongPresetPlanner planner(Resolver(), SynthVoices::Changes::kAtNextNote);
  const std::map<PresetNumber, std::int64_t> times = planner.PresetTimesOf(*song).at(soundfont_id_);
  ASSERT_EQ(times.count({0, 48}), 1u);
  EXPECT_EQ(times.at({0, 48}), 4'000'000);
  // Everything else is in; the render may go up to the strings' note.
  std::vector<PresetNumber> pinned;
  std::vector<PresetNumber> wanted;
  for (const auto& [preset, micros] : times) {
    if (preset != PresetNumber{0, 48}) wanted.push_back(preset);
  }
  Pin(wanted, pinned);
  ResetStandIns stand_ins;
  stand_ins.PutOnTop(synth_);
  RenderHold hold;
  hold.SetReadyUntil(times.at({0, 48}));
  SynthOutput output(synth_, kPlayerSampleRate, &hold);
  output.Voices().SetResolver(Resolver(), SynthVoices::Selection::kLater);
  Transport transport;
  transport.Load(song);
  transport.Play();
  std::vector<float> left(SynthOutput::kBlockFrames), right(SynthOutput::kBlockFrames);
  const int opens = OpensDuring([&] {
    for (int block = 0; block < 10; ++block) output.Render(transport, left, right);
    // The render's steps, with the seek between them: to the strings' note.
    ASSERT_TRUE(hold.Enter(transport.PositionMicros()));
    transport.Seek(4'000'000);
    for (int pump = 0; pump < 4; ++pump) transport.Pump(output, 0, SynthOutput::kMessagesPerBlock);
    hold.Leave();
    for (int block = 0; block < 10; ++block) output.Render(transport, left, right);
  });
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(fluid_synth_get_active_voice_count(synth_), 0);
  EXPECT_EQ(fluid_synth_get_channel_preset(synth_, kChannel), nullptr);

  // Once the strings are in, the seek's chase runs and the note plays them.
  wanted.insert(std::upper_bound(wanted.begin(), wanted.end(), PresetNumber{0, 48}),
                PresetNumber{0, 48});
  Pin(wanted, pinned);
  hold.SetReadyUntil(RenderHold::kUnlimited);
  int most = 0;
  EXPECT_EQ(OpensDuring([&] {
              for (int block = 0; block < 10; ++block) {
                output.Render(transport, left, right);
                most = std::max(most, fluid_synth_get_active_voice_count(synth_));
              }
            }),
            0);
  EXPECT_GE(transport.PositionMicros(), 4'000'000);
  EXPECT_GT(most, 0);
  fluid_preset_t* preset = fluid_synth_get_channel_preset(synth_, kChannel);
  ASSERT_NE(preset, nullptr);
  EXPECT_STREQ(fluid_preset_get_name(preset), "Strings");
}

TEST_F(SongPresetsTest, TheNextSongsPresetsComeInBeforeTheLastSongsGo) {
  std::vector<PresetNumber> pinned;
  EXPECT_EQ(OpensDuring([&] { Pin({{0, 19}, {0, 48}}, pinned); }), 2);
  // The organ both songs have stays in; only the guitar is read.
  EXPECT_EQ(OpensDuring([&] { Pin({{0, 19}, {0, 24}}, pinned); }), 1);
  EXPECT_EQ(pinned, (std::vector<PresetNumber>{{0, 19}, {0, 24}}));
  EXPECT_EQ(OpensDuring([&] { fluid_synth_program_change(synth_, 1, 19); }), 0);
  // The strings are gone: selected again, they are read again.
  EXPECT_EQ(OpensDuring([&] { fluid_synth_program_change(synth_, 1, 48); }), 1);
}

TEST_F(SongPresetsTest, APresetTheSoundFontLacksIsNotHeld) {
  std::vector<PresetNumber> pinned;
  Pin({{0, 19}, {3, 99}}, pinned);
  EXPECT_EQ(pinned, (std::vector<PresetNumber>{{0, 19}}));
}

// A synth as the player makes it, that reads the samples from the file as it loads them.
class ReadingSynth {
 public:
  explicit ReadingSynth(const std::string& path) : settings_(new_fluid_settings()) {
    ApplySynthSettings(settings_, kPlayerSampleRate);
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    synth_ = new_fluid_synth(settings_);
    AddSoundFontLoader(synth_, settings_);
    std::string problem;
    soundfont_ = LoadedSoundFont(synth_, {.path = path}, problem);
    EXPECT_TRUE(soundfont_.Loaded()) << problem;
  }
  ~ReadingSynth() {
    soundfont_.Unload();
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
  }
  fluid_synth_t* Synth() const { return synth_; }
  int Id() const { return soundfont_.Id(); }

 private:
  fluid_settings_t* settings_;
  fluid_synth_t* synth_ = nullptr;
  LoadedSoundFont soundfont_;
};

// A chord of `preset` in `synth`'s SoundFont `id`, rendered.
std::vector<float> Chord(fluid_synth_t* synth, int id, PresetNumber preset) {
  fluid_synth_program_select(synth, 0, id, preset.bank, preset.program);
  for (const int key : {36, 60, 84}) fluid_synth_noteon(synth, 0, key, 100);
  std::vector<float> left(8192), right(8192);
  fluid_synth_write_float(synth, static_cast<int>(left.size()), left.data(), 0, 1, right.data(), 0,
                          1);
  fluid_synth_all_sounds_off(synth, -1);
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// The pins read every sample on this thread before the synth takes its lock: the synth then
// reads none from the file (`unstaged` counts what it would), and sounds as it does with every
// sample read from the file.
void ExpectPinsReadNothingUnderTheLock(const std::string& path,
                                       const std::vector<PresetNumber>& presets) {
  fluid_settings_t* settings = new_fluid_settings();
  ApplySynthSettings(settings, kPlayerSampleRate);
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  AddSoundFontLoader(synth, settings);
  {
    std::string problem;
    LoadedSoundFont soundfont(synth, {.path = path}, problem,
                              LoadedSoundFont::Channels::kSelectLater);
    ASSERT_TRUE(soundfont.Loaded()) << problem;
    ASSERT_NE(soundfont.File()->Layout(), nullptr);
    std::atomic<int> opened{0}, unstaged{0};
    std::vector<PresetNumber> pinned;
    PinPresets(synth, soundfont, presets, pinned,
               {.path = path, .opened = &opened, .unstaged = &unstaged});
    EXPECT_EQ(pinned.size(), presets.size());
    EXPECT_GT(opened.load(), 0);
    EXPECT_EQ(unstaged.load(), 0) << path;
    // Under another name the file is opened anew: the samples the synths share are not shared
    // with it.
    const fs::path other = fs::temp_directory_path() /
                           ("tessivo-same-soundfont-" + std::to_string(::getpid()) + ".sf2");
    fs::remove(other);
    fs::create_symlink(fs::absolute(path), other);
    ReadingSynth reading(other.string());
    for (const PresetNumber& preset : presets) {
      const std::vector<float> heard = Chord(synth, soundfont.Id(), preset);
      EXPECT_EQ(heard, Chord(reading.Synth(), reading.Id(), preset))
          << path << " " << preset.bank << ":" << preset.program;
      EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](float x) { return x != 0; }));
    }
    fs::remove(other);
  }
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
}

TEST_F(SongPresetsTest, ASampleIsNeverReadUnderTheSynthsLock) {
  std::vector<PresetNumber> presets;
  for (const testing::Sf2Preset& preset : kPresets) {
    presets.push_back({preset.bank, preset.program});
  }
  std::sort(presets.begin(), presets.end());
  ExpectPinsReadNothingUnderTheLock(path_, presets);
}

// A real SoundFont's stereo pairs and samples that presets share.
TEST(SongPresetsOfARealSoundFont, ASampleIsNeverReadUnderTheSynthsLock) {
  const std::string path = FindSoundFont();
  if (path.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  std::vector<PresetNumber> presets = {{0, 0},  {0, 1},   {0, 40},   {0, 48},  {0, 56},
                                       {0, 73}, {128, 0}, {128, 25}, {128, 40}};
  ExpectPinsReadNothingUnderTheLock(path, presets);
}

}  // namespace
}  // namespace tessivo
