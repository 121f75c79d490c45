/*
 * Renders small MIDI songs to audio files in a temporary folder and checks both the reported
 * result and the file itself, read back from disk. A test writes its song with SongFile, passes it
 * through Render, RenderAs or RenderSong, and compares the outcome and frame counts with what
 * ReadBack finds. Tests that must prepare or question the synthesizer load a RenderSynth
 * themselves. Failure tests look at the error text, at what is left at the target and at leftover
 * temporaries. The RenderTest cases need an installed SoundFont; the AudioFormatTest cases at the
 * end do without one. Songs spelled out here have 480 ticks to a quarter note and set no tempo, so
 * 960 ticks last one second.
 */
#include "song_render.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "render_fixture.h"
#include "scoped_environment.h"
#include "soundfont_search.h"
#include "synth_output.h"

namespace tessivo {
namespace {

using testing::Bytes;
using testing::ReadBack;
using testing::Song;
using testing::Temporaries;
using testing::Track;

// A piano note of half a second, at the very end of the song: its release follows the song.
Bytes ShortSong() {
  // With no tempo event MIDI's default of 120 quarters a minute holds, so 480 ticks are 0.5 s, or
  // 22,050 frames at 44.1 kHz. End() falls on the note-off's own tick; tests that measure the
  // release count on that.
  return Song(0, 480, {Track().Program(0, 0, 0).NoteOn(0, 0, 60).NoteOff(480, 0, 60).End()});
}

// Gives each test its own folder, environment and SoundFont, and the helpers that write a song,
// render it and read it back.
class RenderTest : public ::testing::Test {
 protected:
  // The environment is changed before the SoundFont is searched for, because the search is meant
  // to run under the changed variables. The order of these steps matters.
  void SetUp() override {
    // Nothing of the user's is looked at, the SoundFont included.
    home_ = std::make_unique<testing::ScopedEnvironment>("HOME", folder_.Path().c_str());
    data_ = std::make_unique<testing::ScopedEnvironment>("XDG_DATA_HOME", nullptr);
    soundfont_ = FindSoundFont();
    // A skip in SetUp keeps the test body from running, so a machine without a SoundFont reports
    // these tests as skipped and not as failed. Test bodies may therefore take soundfont_ as set.
    if (soundfont_.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  }

  // Calls that leave out the name share the path song.mid, so a test that needs two songs at the
  // same time has to name at least one of them.
  std::string SongFile(const Bytes& bytes, const std::string& name = "song.mid") {
    const std::string path = folder_ / name;
    testing::WriteFile(path, bytes);
    return path;
  }

  // Uses the found SoundFont as the whole stack. An omitted format is AudioFormat's default, which
  // the tests below take to be a 44.1 kHz WAV file, and an omitted monitor is an empty one.
  RenderResult Render(const std::string& song, const std::string& target, AudioFormat format = {},
                      const RenderMonitor& monitor = {}) {
    return RenderSong({song, target, {soundfont_}, format}, monitor);
  }
  // Renders at a practice tempo and transposition. The outcome goes to the out parameter because
  // the return value is the audio read back.
  testing::ReadAudio RenderAs(const Bytes& song, int tempo_percent, int transpose,
                              RenderResult& result) {
    // Both settings are part of the name, as in practice-200-0.wav, so renders compared within one
    // test do not share a target.
    const std::string target = folder_ / ("practice-" + std::to_string(tempo_percent) + "-" +
                                          std::to_string(transpose) + ".wav");
    result = RenderSong({.song = SongFile(song),
                         .target = target,
                         .soundfonts = {soundfont_},
                         .format = {},
                         .max_seconds = kDefaultMaxRenderSeconds,
                         .tempo_percent = tempo_percent,
                         .transpose = transpose});
    // An ASSERT would not compile here, since it returns without a value and this function returns
    // the audio. After a failure the file is still read back.
    EXPECT_EQ(result.outcome, RenderOutcome::kRendered) << result.error;
    return ReadBack(target);
  }

  // Declared first and so destroyed last: the environment objects go before the folder whose path
  // HOME was given.
  testing::TemporaryFolder folder_;
  // Held by pointer because they are made in SetUp, once folder_ has a path to give them.
  std::unique_ptr<testing::ScopedEnvironment> home_, data_;
  std::string soundfont_;
};

// One row of the format test: the target's name, the format asked for, and the container and
// sample type libsndfile must report when it opens the result.
struct FormatCase {
  const char* name;
  AudioFormat format;
  int sndfile_format;
};

TEST_F(RenderTest, EachFormatReadsBackWithItsRateSamplesAndLength) {
  // The rates run from 22,050 to 96,000 Hz so that the frame counts are checked at more than the
  // default rate. The Ogg row asks for 16-bit samples but expects Vorbis, as the container settles
  // the coding there.
  const FormatCase cases[] = {
      {"a.wav",
       {AudioContainer::kWav, 44'100, SampleFormat::kPcm16},
       SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"b.wav",
       {AudioContainer::kWav, 48'000, SampleFormat::kPcm24},
       SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {"c.wav",
       {AudioContainer::kWav, 22'050, SampleFormat::kFloat32},
       SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {"d.flac",
       {AudioContainer::kFlac, 44'100, SampleFormat::kPcm16},
       SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"e.flac",
       {AudioContainer::kFlac, 96'000, SampleFormat::kPcm24},
       SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {"f.ogg",
       {AudioContainer::kOgg, 48'000, SampleFormat::kPcm16},
       SF_FORMAT_OGG | SF_FORMAT_VORBIS},
  };
  const std::string song = SongFile(ShortSong());
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RenderResult result = Render(song, folder_ / c.name, c.format);
    ASSERT_EQ(result.outcome, RenderOutcome::kRendered) << result.error;
    const int rate = c.format.sample_rate;
    // Frames are counted at the file's own rate: the half second is 11,025 frames at 22,050 Hz and
    // 48,000 at 96 kHz.
    EXPECT_EQ(result.song_frames, rate / 2);
    EXPECT_GT(result.frames, result.song_frames);
    // The release may be long or short depending on the SoundFont, so only its limits are checked:
    // more than nothing, and no more than the longest tail allowed.
    EXPECT_LE(result.frames,
              result.song_frames + static_cast<std::int64_t>(kMaxTailSeconds * rate));

    const testing::ReadAudio audio = ReadBack(folder_ / c.name);
    ASSERT_TRUE(audio.opened) << sf_strerror(nullptr);
    EXPECT_EQ(audio.info.format, c.sndfile_format);
    EXPECT_EQ(audio.info.samplerate, rate);
    EXPECT_EQ(audio.info.channels, 2);
    // The count the render reports must be what a reader gets, for the lossy Ogg file too.
    EXPECT_EQ(audio.Frames(), result.frames);
    // A file of zeros would have the right format and length and pass the checks above; this one
    // asks for sound.
    EXPECT_GT(audio.Peak(), 0.01f) << "silent";
  }
  // Finished renders must leave their targets and no working files beside them.
  EXPECT_TRUE(Temporaries(folder_.Path()).empty());
}

// Renders a song, then a different one, then the first again. Notes, reverberation or settings
// carried over from the render between would show as a difference.
TEST_F(RenderTest, TheSameSongGivesTheSameBytesWhateverWasRenderedBefore) {
  const std::string song = SongFile(ShortSong());
  const std::string other = SongFile(testing::LongSong(3), "other.mid");
  for (AudioContainer container :
       {AudioContainer::kWav, AudioContainer::kFlac, AudioContainer::kOgg}) {
    const std::string extension(ContainerExtension(container));
    SCOPED_TRACE(extension);
    const AudioFormat format{container, 44'100, SampleFormat::kPcm16};
    ASSERT_EQ(Render(song, folder_ / ("first." + extension), format).outcome,
              RenderOutcome::kRendered);
    ASSERT_EQ(Render(other, folder_ / ("other." + extension), format).outcome,
              RenderOutcome::kRendered);
    ASSERT_EQ(Render(song, folder_ / ("again." + extension), format).outcome,
              RenderOutcome::kRendered);
    // Whole files are compared, headers included, so a time stamp or a random stream number would
    // fail this even with equal samples.
    EXPECT_EQ(testing::ReadFile(folder_ / ("first." + extension)),
              testing::ReadFile(folder_ / ("again." + extension)));
  }
  // A float file carries no time stamp either.
  const AudioFormat floats{AudioContainer::kWav, 44'100, SampleFormat::kFloat32};
  // Floats get a check of their own because libsndfile by default adds a PEAK chunk with a time
  // stamp to float WAV files, which the 16-bit files above would not reveal.
  ASSERT_EQ(Render(song, folder_ / "first32.wav", floats).outcome, RenderOutcome::kRendered);
  ASSERT_EQ(Render(song, folder_ / "again32.wav", floats).outcome, RenderOutcome::kRendered);
  EXPECT_EQ(testing::ReadFile(folder_ / "first32.wav"), testing::ReadFile(folder_ / "again32.wav"));
}

TEST_F(RenderTest, TheReleaseSoundsPastTheSongUntilTheSynthesizerIsSilent) {
  const RenderResult result = Render(SongFile(ShortSong()), folder_ / "tail.wav");
  ASSERT_EQ(result.outcome, RenderOutcome::kRendered) << result.error;
  const testing::ReadAudio audio = ReadBack(folder_ / "tail.wav");
  // Samples are interleaved in stereo, so a frame's index is doubled: frame 22,050 starts at
  // sample 44,100.
  const auto song_end = static_cast<std::size_t>(result.song_frames) * 2;
  // The piano and the reverberation go on after the note-off at the end of the song ...
  EXPECT_GT(result.frames - result.song_frames, 44'100 / 10);
  // Peak takes sample positions, not frames: 2,000 samples are 1,000 frames, about 23 ms just
  // after the note-off.
  EXPECT_GT(audio.Peak(song_end, song_end + 2'000), 0.001f);
  // ... and the file ends where they have died away.
  EXPECT_LT(audio.Peak(audio.samples.size() - 441 * 2), 0.001f);
  // Four seconds is less than the five-second limit on the tail, so passing shows that the render
  // stopped because of the silence and not because of the limit.
  EXPECT_LT(result.frames, result.song_frames + 4 * 44'100);
}

// The first frame from `from` on where the left channel is loud.
std::int64_t Onset(const testing::ReadAudio& audio, std::int64_t from) {
  // Only the even samples are read, which are the left channel of the interleaved pairs.
  for (std::int64_t frame = from; frame < audio.Frames(); ++frame) {
    if (std::abs(audio.samples[static_cast<std::size_t>(frame) * 2]) > 0.02f) return frame;
  }
  // No loud frame was found. The caller requires a positive onset, so this cannot pass for a
  // position.
  return -1;
}

TEST_F(RenderTest, AtDoubleTempoASongLastsHalfAsLongToABlock) {
  // Silence, then a note at 3 s; the song ends at 4 s.
  const Bytes song =
      Song(0, 480, {Track().Program(0, 0, 0).NoteOn(2880, 0, 60).NoteOff(480, 0, 60).End(480)});
  // At 200 percent the note's time moves from 3 s to 1.5 s and the song's end from 4 s to 2 s.
  RenderResult normal, fast;
  const testing::ReadAudio at_100 = RenderAs(song, 100, 0, normal);
  const testing::ReadAudio at_200 = RenderAs(song, 200, 0, fast);
  // The lengths must match to the frame: 176,400 at the written tempo and 88,200 at double tempo.
  EXPECT_EQ(normal.song_frames, 4 * 44'100);
  EXPECT_EQ(fast.song_frames, 2 * 44'100);
  const std::int64_t onset_100 = Onset(at_100, 0);
  const std::int64_t onset_200 = Onset(at_200, 0);
  // Rules out the -1 for silence before the onsets are used. The note is due at frame 132,300 in
  // one file and 66,150 in the other; what remains after subtracting these is the attack, which
  // the tempo must not stretch. The two may differ by one block, since a note starts at a block's
  // edge.
  ASSERT_GT(onset_100, 0);
  ASSERT_GT(onset_200, 0);
  // The same attack after the note's time, which the synthesizer takes at a block's edge.
  EXPECT_NEAR(onset_200 - 3 * 44'100 / 2, onset_100 - 3 * 44'100, SynthOutput::kBlockFrames);
}

// The fundamental of the left channel over [from, to) frames, in Hz: the shortest period whose
// autocorrelation comes near the strongest, so that a period twice as long is never taken.
double Pitch(const testing::ReadAudio& audio, std::int64_t from, std::int64_t to, int rate) {
  // Reads the left channel by frame, in double precision, as tens of thousands of products are
  // summed below.
  const auto at = [&](std::int64_t frame) {
    return static_cast<double>(audio.samples[static_cast<std::size_t>(frame) * 2]);
  };
  // The lags tried cover pitches from 2,000 Hz down to 50 Hz: at 44.1 kHz, 22 to 882 frames.
  const int shortest = rate / 2'000, longest = rate / 50;
  // Indexed by the lag itself. Entries below the shortest lag stay zero, so the strongest value is
  // never negative.
  std::vector<double> correlation(static_cast<std::size_t>(longest) + 1, 0.0);
  for (int lag = shortest; lag <= longest; ++lag) {
    double sum = 0;
    // Both frames of a product must lie within the window, so longer lags sum slightly fewer
    // products: with 44,100 frames, a lag of 882 has 43,218.
    for (std::int64_t frame = from; frame + lag < to; ++frame) sum += at(frame) * at(frame + lag);
    correlation[static_cast<std::size_t>(lag)] = sum;
  }
  const double best = *std::max_element(correlation.begin(), correlation.end());
  // The first and last lags are left out because each candidate is compared with the neighbours on
  // both sides.
  for (int lag = shortest + 1; lag < longest; ++lag) {
    const double c = correlation[static_cast<std::size_t>(lag)];
    // A candidate must be a local peak and exceed nine tenths of the strongest. For 440 Hz at 44.1
    // kHz the period is 100.2 frames, so lags 100 and 200 both peak; the search goes upwards and
    // takes 100, giving 441 Hz.
    if (c > 0.9 * best && c >= correlation[static_cast<std::size_t>(lag) - 1] &&
        c >= correlation[static_cast<std::size_t>(lag) + 1]) {
      return static_cast<double>(rate) / lag;
    }
  }
  // Silence ends here: its sums are zero, and none of them is greater than 0.9 times zero.
  return 0;
}

// Compares measured pitches at the written key, an octave up, and an octave up at half tempo, so
// transposition and tempo are shown to act independently.
TEST_F(RenderTest, AnOctaveUpDoublesThePitchOfASustainedNote) {
  // An ocarina's A4 (440 Hz), near a sine, held for two seconds.
  const Bytes song =
      Song(0, 480, {Track().Program(0, 0, 79).NoteOn(0, 0, 69).NoteOff(1920, 0, 69).End()});
  RenderResult result;
  // The window runs from 0.5 s to 1.5 s, after the attack and before the note-off at 2 s. At half
  // tempo the note lasts 4 s, so the same window still lies within it.
  const double as_written = Pitch(RenderAs(song, 100, 0, result), 22'050, 66'150, 44'100);
  const double up = Pitch(RenderAs(song, 100, 12, result), 22'050, 66'150, 44'100);
  const double slow_and_up = Pitch(RenderAs(song, 50, 12, result), 22'050, 66'150, 44'100);
  // Two percent, or 8.8 Hz, leaves room for whole-frame lags: 440 Hz measures as 441 and 880 Hz as
  // 882.
  EXPECT_NEAR(as_written, 440.0, 440.0 * 0.02);
  EXPECT_NEAR(up / as_written, 2.0, 0.04);
  // A tempo changes no pitch.
  EXPECT_NEAR(slow_and_up / up, 1.0, 0.02);
}

// The player's effects, gain and polyphony are the render's: an export sounds as the song played.
TEST_F(RenderTest, TheRenderTakesThePlayersGainEffectsAndPolyphony) {
  const std::string song = SongFile(ShortSong());
  // The renders made with this differ in their effects alone; song, SoundFont and format stay the
  // same, so a difference in sound comes from the effects.
  const auto render = [&](const char* name, SynthEffects effects) {
    const std::string target = folder_ / name;
    const RenderResult result = RenderSong({.song = song,
                                            .target = target,
                                            .soundfonts = {soundfont_},
                                            .format = {},
                                            .effects = effects});
    EXPECT_EQ(result.outcome, RenderOutcome::kRendered) << result.error;
    return ReadBack(target);
  };
  const testing::ReadAudio plain = render("plain.wav", {});
  // Gain scales the output linearly, so twice the gain must give twice the peak as long as the
  // louder file does not clip.
  const testing::ReadAudio louder = render("louder.wav", {.gain = 2 * SynthEffects::kDefaultGain});
  const testing::ReadAudio dry = render("dry.wav", {.reverb = false, .chorus = false});
  // Comes before the division, where a silent render would make the ratio meaningless.
  ASSERT_GT(plain.Peak(), 0.01f);
  EXPECT_NEAR(louder.Peak() / plain.Peak(), 2.0, 0.02);
  // Without the reverberation the release falls silent sooner.
  EXPECT_LT(dry.Frames(), plain.Frames());

  std::string problem;
  // One short note cannot show a voice limit in its sound, so the synthesizer is loaded directly
  // and asked for its polyphony. On failure the pointer is null and the reason is in problem.
  const auto synth = RenderSynth::Load({soundfont_}, AudioFormat{}.sample_rate, {.polyphony = 64},
                                       nullptr, problem);
  ASSERT_NE(synth, nullptr) << problem;
  EXPECT_EQ(fluid_synth_get_polyphony(synth->Synth()), 64);
}

// The samples read before the render (all of the stack's, those the song selects, those of
// another song only) change nothing of what it sounds: a preset not read before is read as the
// song first selects it, mid-song too.
TEST_F(RenderTest, TheSamplesReadBeforeTheRenderLeaveTheSongsBytesAsTheyAre) {
  // A violin from the start, a trumpet after a second, and the drums.
  const std::string song = SongFile(Song(0, 480,
                                         {Track()
                                              .Program(0, 0, 40)
                                              .NoteOn(0, 0, 67)
                                              .NoteOff(960, 0, 67)
                                              .Program(0, 0, 56)
                                              .NoteOn(0, 0, 72)
                                              .NoteOff(480, 0, 72)
                                              .NoteOn(0, 9, 38)
                                              .NoteOff(240, 9, 38)
                                              .End()}),
                                    "three.mid");
  const std::string other = SongFile(ShortSong(), "piano.mid");
  struct Case {
    const char* name;
    std::vector<std::string> songs;
  };
  // The first two rows hold the same empty list and differ in what is done with it: the first
  // makes no call, while the second passes the empty list, which stands for the whole stack.
  const Case cases[] = {
      {"nothing read before", {}},  // ReadSamplesFor is not called
      {"every preset", {}},        {"the song's", {song}},
      {"another song's", {other}}, {"a file that is no song", {folder_ / "missing.mid"}},
  };
  std::vector<testing::ReadAudio> heard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    // Each case loads a new synthesizer, so samples read for one case cannot help the next.
    const auto synth =
        RenderSynth::Load({soundfont_}, AudioFormat{}.sample_rate, {}, nullptr, problem);
    ASSERT_NE(synth, nullptr) << problem;
    // The row is recognised by its address, because its list of songs equals that of the second
    // row.
    if (&c != &cases[0]) synth->ReadSamplesFor(c.songs);
    const std::string target = folder_ / (std::string(c.name) + ".wav");
    // The request's SoundFont list is empty, since the synthesizer handed over has its stack
    // loaded already.
    const RenderResult result = RenderSongWith(*synth, {song, target, {}, AudioFormat{}});
    ASSERT_EQ(result.outcome, RenderOutcome::kRendered) << result.error;
    heard.push_back(ReadBack(target));
  }
  ASSERT_GT(heard[0].Peak(), 0.01f);
  // The case with nothing read beforehand is the reference. heard and cases share their indices,
  // because a failed case ends the test before anything is compared.
  for (std::size_t i = 1; i < heard.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(heard[i].samples, heard[0].samples);
  }
}

// Bytes this process has read from files so far (Linux's own count).
std::int64_t BytesReadSoFar() {
  // The rchar field counts bytes returned by read calls, including those served from the page
  // cache, so a SoundFont already in memory is counted again when it is read again.
  std::ifstream io("/proc/self/io");
  std::string field;
  std::int64_t count = -1;
  // Each line is a name with its colon and a number, so the stream is read in pairs until the
  // field turns up.
  while (io >> field >> count) {
    if (field == "rchar:") return count;
  }
  // Reached when the file cannot be opened or has no such field; the caller stops the test on a
  // negative count.
  return -1;
}

// A reset selects FluidSynth's defaults (the piano, the Standard kit) on every channel and lets
// the song's presets go: with the samples read before the render, those of the song's process
// included, nothing is read again from the SoundFont after it, in each song's process.
TEST_F(RenderTest, ASongsResetReadsNoSamplesAgainThatWereReadBeforeTheRender) {
  // A GM reset, then a violin; the player's own reset comes before it.
  const std::string song = SongFile(Song(0, 480,
                                         {Track()
                                              .Sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
                                              .Program(0, 0, 40)
                                              .NoteOn(0, 0, 67)
                                              .NoteOff(480, 0, 67)
                                              .End()}),
                                    "reset.mid");
  ASSERT_GE(BytesReadSoFar(), 0) << "no /proc/self/io";
  // Indexed by the loop's bool: read[0] is the render with nothing read before, read[1] the one
  // with the samples already read.
  std::int64_t read[2] = {};
  for (bool before : {false, true}) {
    SCOPED_TRACE(before ? "read before" : "nothing read before");
    std::string problem;
    const auto synth =
        RenderSynth::Load({soundfont_}, AudioFormat{}.sample_rate, {}, nullptr, problem);
    ASSERT_NE(synth, nullptr) << problem;
    if (before) synth->ReadSamplesFor({song});
    // Taken after loading and after ReadSamplesFor, so the difference holds only what is read from
    // here to the end of the render.
    const std::int64_t start = BytesReadSoFar();
    const RenderResult result =
        RenderSongWith(*synth, {song, folder_ / "reset.wav", {}, AudioFormat{}});
    read[before] = BytesReadSoFar() - start;
    ASSERT_EQ(result.outcome, RenderOutcome::kRendered) << result.error;
  }
  // The song file and what is looked up beside it, against the violin's samples at least.
  constexpr std::int64_t kBesideTheSamples = 64 * 1024;
  // Less than 64 KiB leaves no room for the instrument's samples, so they must have stayed in
  // memory through the resets.
  EXPECT_LT(read[1], kBesideTheSamples);
  // Shows that the measure works: without the earlier reading, the same render has to fetch the
  // samples while it is counted.
  EXPECT_GT(read[0], read[1]);
}

TEST_F(RenderTest, ASongThatEndsInSilenceHasNoReleaseAdded) {
  // The note ends five seconds before the song does.
  const Bytes song =
      Song(0, 480, {Track().Program(0, 0, 0).NoteOn(0, 0, 60).NoteOff(480, 0, 60).End(4'800)});
  const RenderResult result = Render(SongFile(song), folder_ / "quiet-end.wav");
  ASSERT_EQ(result.outcome, RenderOutcome::kRendered) << result.error;
  // The note takes 0.5 s and the 4,800 ticks after it 5 s, together 5.5 s or 242,550 frames.
  EXPECT_EQ(result.song_frames, 44'100 * 11 / 2);
  // The release has died away within the song's own silence, so no frame is added, not even a
  // block.
  EXPECT_EQ(result.frames, result.song_frames);
  EXPECT_EQ(ReadBack(folder_ / "quiet-end.wav").Frames(), result.song_frames);
}

TEST_F(RenderTest, AReleaseThatNeverEndsStopsFiveSecondsAfterTheSong) {
  // The SoundFont 2.01 NRPN for the volume envelope's release (120/38), set to its longest:
  // the note's release takes about a hundred seconds.
  const Bytes song = Song(0, 480,
                          {Track()
                               .Program(0, 0, 48)
                               .Control(0, 0, 99, 120)
                               .Control(0, 0, 98, 38)
                               .Control(0, 0, 38, 127)
                               .Control(0, 0, 6, 127)
                               .NoteOn(0, 0, 60)
                               .NoteOff(480, 0, 60)
                               .End()});
  const RenderResult result = Render(SongFile(song), folder_ / "endless.wav");
  ASSERT_EQ(result.outcome, RenderOutcome::kRendered) << result.error;
  // Half a second of song and five of tail make 242,550 frames. The result must lie within 441
  // frames, or 10 ms, below that.
  const std::int64_t cap = result.song_frames + static_cast<std::int64_t>(kMaxTailSeconds * 44'100);
  EXPECT_LE(result.frames, cap);
  EXPECT_GE(result.frames, cap - 441);  // the last frames may cross zero
}

TEST_F(RenderTest, GsMessagesToDeviceSixteenTakeEffect) {
  // Channel 1 made a GS rhythm part plays the drum kit, exactly as channel 10 does.
  const Bytes rhythm_part = {0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x02, 0x18, 0xF7};
  // Builds the same single hit for a given channel, after whatever the track already holds.
  // Channels count from zero here, so 9 is MIDI channel 10.
  const auto drum_song = [](Track track, int channel) {
    return Song(
        0, 480,
        {track.Program(0, channel, 0).NoteOn(0, channel, 38).NoteOff(240, channel, 38).End()});
  };
  ASSERT_EQ(
      Render(SongFile(drum_song(Track().Sysex(0, rhythm_part), 0), "gs.mid"), folder_ / "gs.wav")
          .outcome,
      RenderOutcome::kRendered);
  ASSERT_EQ(Render(SongFile(drum_song(Track(), 9), "drums.mid"), folder_ / "drums.wav").outcome,
            RenderOutcome::kRendered);
  ASSERT_EQ(Render(SongFile(drum_song(Track(), 0), "piano.mid"), folder_ / "piano.wav").outcome,
            RenderOutcome::kRendered);
  const auto gs = ReadBack(folder_ / "gs.wav").samples;
  EXPECT_EQ(gs, ReadBack(folder_ / "drums.wav").samples);
  // Without this, the equality above would also hold if the three songs all sounded alike.
  EXPECT_NE(gs, ReadBack(folder_ / "piano.wav").samples);
}

// Covers a file that exists but holds text, and one that does not exist. Both errors must name the
// file, and neither may leave a target or a temporary.
TEST_F(RenderTest, AFileThatIsNotASongIsNamedAndNothingIsWritten) {
  const std::string text = folder_ / "notes.mid";
  const std::string words = "These are the words of a song, not its notes.";
  testing::WriteFile(text, Bytes(words.begin(), words.end()));
  const RenderResult not_midi = Render(text, folder_ / "notes.wav");
  EXPECT_EQ(not_midi.outcome, RenderOutcome::kFailed);
  EXPECT_NE(not_midi.error.find(text), std::string::npos) << not_midi.error;
  EXPECT_NE(not_midi.error.find("not a Standard MIDI File"), std::string::npos) << not_midi.error;

  const RenderResult missing = Render(folder_ / "missing.mid", folder_ / "missing.wav");
  EXPECT_EQ(missing.outcome, RenderOutcome::kFailed);
  EXPECT_NE(missing.error.find("missing.mid"), std::string::npos) << missing.error;

  EXPECT_FALSE(std::filesystem::exists(folder_ / "notes.wav"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing.wav"));
  EXPECT_TRUE(Temporaries(folder_.Path()).empty());
}

TEST_F(RenderTest, ATargetThatCannotBeWrittenIsNamedWithTheReason) {
  const std::string song = SongFile(ShortSong());
  std::filesystem::create_directory(folder_ / "a-folder");
  // Opening a pipe for writing waits until someone reads from it, so the render has to recognise
  // the pipe before opening it, or this test would hang.
  ASSERT_EQ(mkfifo((folder_ / "a-pipe").c_str(), 0600), 0);
  const struct {
    std::string target;
    std::string reason;
  } cases[] = {
      {folder_ / "no-such-folder/song.wav", "No such file or directory"},
      {folder_ / "a-folder", "it is a folder"},
      {folder_ / "a-pipe", "it is not a regular file"},
  };
  for (const auto& c : cases) {
    const RenderResult result = Render(song, c.target);
    EXPECT_EQ(result.outcome, RenderOutcome::kFailed);
    EXPECT_NE(result.error.find(c.target), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
  }
  // A rename onto the target could replace the pipe with a regular file, so the test checks that
  // both still are what they were.
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "a-folder"));
  EXPECT_TRUE(std::filesystem::is_fifo(folder_ / "a-pipe"));
  EXPECT_TRUE(Temporaries(folder_.Path()).empty());
}

TEST_F(RenderTest, ASongIsNeverRenderedIntoItself) {
  const Bytes bytes = ShortSong();
  // The song bears a .wav name so that source and target can be one path without the extension
  // being the reason for the refusal.
  const std::string song = SongFile(bytes, "song.wav");
  const RenderResult result = Render(song, song);
  EXPECT_EQ(result.outcome, RenderOutcome::kFailed);
  EXPECT_EQ(testing::ReadFile(song), bytes);
}

TEST_F(RenderTest, ACancelledRenderLeavesNoFileAndTheOldOneAsItWas) {
  // The song has to be long enough for the monitor to be called three times before the render is
  // finished.
  const std::string song = SongFile(testing::LongSong(20));
  const std::string target = folder_ / "song.wav";
  const Bytes old = {'o', 'l', 'd'};
  testing::WriteFile(target, old);
  int reports = 0;
  bool temporary_seen = false;
  // Returning false cancels. The monitor answers true on the first and second reports and false on
  // the third, and the count of exactly 3 below shows that it is not called again after that.
  const RenderResult result = Render(song, target, {}, [&](std::int64_t done, std::int64_t total) {
    EXPECT_LE(done, total);
    // Remembered across reports, because the temporary is gone once the cancelled render returns.
    temporary_seen = temporary_seen || !Temporaries(folder_.Path()).empty();
    return ++reports < 3;
  });
  EXPECT_EQ(result.outcome, RenderOutcome::kCancelled);
  EXPECT_EQ(reports, 3);
  EXPECT_TRUE(temporary_seen) << "the frames went somewhere else than beside the target";
  EXPECT_EQ(testing::ReadFile(target), old);
  EXPECT_TRUE(Temporaries(folder_.Path()).empty());
}

TEST_F(RenderTest, ASoundFontThatCannotBeLoadedFailsEverySongAlike) {
  const std::string song = SongFile(ShortSong());
  // A valid song under a SoundFont's name: the contents must decide, not the extension.
  const std::string not_a_soundfont = SongFile(ShortSong(), "song.sf2");
  // A RIFF file, as a SoundFont is, but of sound; and one that says it is a SoundFont and is not.
  const std::string wave =
      SongFile({'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "wave.sf2");
  // The RIFF size of 4 covers only the form type, so the file claims to be a SoundFont and has no
  // chunks at all.
  const std::string cut = SongFile({'R', 'I', 'F', 'F', 4, 0, 0, 0, 's', 'f', 'b', 'k'}, "cut.sf2");
  const struct {
    std::string soundfont;
    std::string reason;
  } cases[] = {
      {not_a_soundfont, "it is not a SoundFont"},
      {wave, "it is not a SoundFont"},
      {cut, "it is not a SoundFont"},
      {folder_ / "missing.sf2", "No such file or directory"},
      {folder_.Path().string(), "is not a regular file"},
  };
  for (const auto& c : cases) {
    const RenderResult result =
        RenderSong({song, folder_ / "song.wav", {c.soundfont}, AudioFormat{}});
    // This outcome differs from kFailed, which a bad song gives, so a caller with several songs
    // can tell that the others would fail as well.
    EXPECT_EQ(result.outcome, RenderOutcome::kSoundFontFailed);
    EXPECT_NE(result.error.find(c.soundfont), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ / "song.wav"));
  EXPECT_TRUE(Temporaries(folder_.Path()).empty());
}

TEST(AudioFormatTest, AWavFileThatCouldOutgrowFourGibibytesIsWrittenAsRf64) {
  // RIFF sizes are 32-bit, hence the limit. The 24-bit row sits just past it: a stereo frame is 6
  // bytes, and 715,827,883 frames make 4,294,967,298 bytes, two more than 4 GiB. FLAC has no such
  // size field and keeps its type at any length.
  const struct {
    AudioFormat format;
    std::int64_t frames;
    int major;
  } cases[] = {
      // An hour of 16-bit stereo is 635 MB.
      {{AudioContainer::kWav, 44'100, SampleFormat::kPcm16}, 3'600LL * 44'100, SF_FORMAT_WAV},
      // Three hours of 32-bit floats at 96 kHz are 8.3 GB.
      {{AudioContainer::kWav, 96'000, SampleFormat::kFloat32},
       3 * 3'600LL * 96'000,
       SF_FORMAT_RF64},
      {{AudioContainer::kWav, 48'000, SampleFormat::kPcm24},
       0x1'0000'0000LL / 6 + 1,
       SF_FORMAT_RF64},
      {{AudioContainer::kFlac, 96'000, SampleFormat::kPcm24}, 3 * 3'600LL * 96'000, SF_FORMAT_FLAC},
  };
  for (const auto& c : cases) {
    // The mask drops the sample type, leaving only the container to compare.
    EXPECT_EQ(SndfileFormat(c.format, c.frames) & SF_FORMAT_TYPEMASK, c.major) << c.frames;
  }
}

TEST(AudioFormatTest, TheRatesOfferedAreTakenByTheSynthesizer) {
  fluid_settings_t* settings = new_fluid_settings();
  // If the setting were not found, highest would stay 0 and the second check would fail, so a
  // failed lookup cannot pass unnoticed.
  double lowest = 0, highest = 0;
  fluid_settings_getnum_range(settings, "synth.sample-rate", &lowest, &highest);
  delete_fluid_settings(settings);
  EXPECT_GE(kMinSampleRate, lowest);
  EXPECT_LE(kMaxSampleRate, highest);
}

// Case does not matter, and only the last path component counts: a dot in a folder's name is no
// extension. An unknown extension gives no container instead of a default.
TEST(AudioFormatTest, TheExtensionNamesTheContainer) {
  EXPECT_EQ(ContainerForPath("/a/b.WAV"), AudioContainer::kWav);
  EXPECT_EQ(ContainerForPath("b.flac"), AudioContainer::kFlac);
  EXPECT_EQ(ContainerForPath("x.y/b.Ogg"), AudioContainer::kOgg);
  EXPECT_EQ(ContainerForPath("b.mp3"), std::nullopt);
  EXPECT_EQ(ContainerForPath("x.wav/b"), std::nullopt);
  EXPECT_EQ(ContainerForPath(".wav"), std::nullopt);  // a hidden file with no extension
}

}  // namespace
}  // namespace tessivo
