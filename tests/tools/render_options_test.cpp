/*
 * Runs argument lists through ParseOptions and the result through PlanSongs, then compares
 * targets, formats, limits and messages with literals, so no song is opened and no sound is made.
 * A mistake in the arguments comes back as text in ParsedOptions, a list of songs is judged by
 * CheckSongs once it is filled in, and two songs wanting one file show up as an error on the later
 * song in the plan. An empty parse error therefore does not mean that every song can be written.
 * The remaining tests give hand-built snapshots and plans to the functions that word the progress
 * line, format lengths and choose the songs to plan for.
 */
#include "render_options.h"

#include <gtest/gtest.h>

#include "progress_report.h"
#include "render_batch.h"

namespace tessivo::render {
namespace {

// Takes the vector by value so that a test can pass a braced list. The first element is the first
// real argument, not the program's name: an empty list has to give "no MIDI file given".
ParsedOptions Parse(std::vector<std::string> arguments) {
  return ParseOptions(arguments);
}

TEST(RenderOptionsTest, TheDefaultsAreAWavFileOf44100HzIn16BitsBesideTheSong) {
  const ParsedOptions parsed = Parse({"music/song.mid"});
  ASSERT_EQ(parsed.error, "");
  const std::vector<PlannedSong> planned = PlanSongs(parsed.options);
  ASSERT_EQ(planned.size(), 1u);
  EXPECT_EQ(planned[0].target, "music/song.wav");
  // The extra parentheses keep the preprocessor from splitting the macro's arguments at the commas
  // inside the braces.
  EXPECT_EQ(planned[0].format, (AudioFormat{AudioContainer::kWav, 44'100, SampleFormat::kPcm16}));
  // Zero means that no number of jobs was asked for. It cannot be confused with a request, as "-j
  // 0" is refused.
  EXPECT_EQ(parsed.options.jobs, 0);
  EXPECT_EQ(parsed.options.progress, ProgressStyle::kAuto);
}

TEST(RenderOptionsTest, EveryOptionInEachOfItsSpellings) {
  // The target is the path as planned: -o is taken as it stands, even without an extension, while
  // -d joins the folder and the song's name with a new extension, so "b/a.mid" in "wavs" gives
  // "wavs/a.wav". The {} in the last row is a default AudioFormat, which has to equal the format
  // planned when no option names one. That row also shows that after "--" a name may begin with a
  // dash.
  const struct {
    std::vector<std::string> arguments;
    std::string target;
    AudioFormat format;
    int jobs;
  } cases[] = {
      {{"-o", "out.flac", "a.mid"},
       "out.flac",
       {AudioContainer::kFlac, 44'100, SampleFormat::kPcm16},
       0},
      {{"-oout.ogg", "a.mid"}, "out.ogg", {AudioContainer::kOgg, 44'100, SampleFormat::kPcm16}, 0},
      {{"--output=x/out.WAV", "--bits", "24", "a.mid"},
       "x/out.WAV",
       {AudioContainer::kWav, 44'100, SampleFormat::kPcm24},
       0},
      {{"-o", "out", "--format", "flac", "a.mid"},
       "out",
       {AudioContainer::kFlac, 44'100, SampleFormat::kPcm16},
       0},
      {{"-d", "wavs", "--rate", "48000", "--bits=32f", "-j", "3", "b/a.mid"},
       "wavs/a.wav",
       {AudioContainer::kWav, 48'000, SampleFormat::kFloat32},
       3},
      {{"--directory", "d", "--format=ogg", "--rate=8000", "-j12", "a.rmi"},
       "d/a.ogg",
       {AudioContainer::kOgg, 8'000, SampleFormat::kPcm16},
       12},
      {{"--jobs", "64", "--", "-a.mid"}, "-a.wav", {}, 64},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed = Parse(c.arguments);
    // front() needs at least one argument, so a case without arguments cannot go in this table.
    SCOPED_TRACE(c.arguments.front());
    ASSERT_EQ(parsed.error, "");
    const std::vector<PlannedSong> planned = PlanSongs(parsed.options);
    ASSERT_EQ(planned.size(), 1u);
    EXPECT_EQ(planned[0].target, c.target);
    EXPECT_EQ(planned[0].format, c.format);
    EXPECT_EQ(parsed.options.jobs, c.jobs);
  }
  EXPECT_EQ(Parse({"--progress", "a.mid"}).options.progress, ProgressStyle::kLine);
  EXPECT_EQ(Parse({"-q", "a.mid"}).options.progress, ProgressStyle::kQuiet);
  EXPECT_EQ(Parse({"--soundfont", "my.sf2", "a.mid"}).options.soundfonts,
            std::vector<std::string>{"my.sf2"});
  // A stack, the first on top.
  EXPECT_EQ(Parse({"--soundfont", "gs.sf2", "--soundfont=gm.sf2", "a.mid"}).options.soundfonts,
            (std::vector<std::string>{"gs.sf2", "gm.sf2"}));
  // Every song plays at the tempo and transposition asked for.
  const ParsedOptions practice = Parse({"--tempo", "50%", "--transpose=+12", "a.mid", "b.mid"});
  ASSERT_EQ(practice.error, "");
  for (const PlannedSong& song : PlanSongs(practice.options)) {
    EXPECT_EQ(song.tempo_percent, 50);
    EXPECT_EQ(song.transpose, 12);
  }
  // Both ends of each range are taken; the next test refuses their neighbours 24 and 401 percent,
  // and 25 and -25 semitones. The "-24" after --transpose must be read as its value, though it
  // begins with a dash.
  EXPECT_EQ(Parse({"--tempo=400", "--transpose", "-24", "a.mid"}).error, "");
  EXPECT_EQ(Parse({"--tempo=25", "--transpose", "24", "a.mid"}).error, "");
  EXPECT_TRUE(Parse({"--help"}).options.help);
  EXPECT_TRUE(Parse({"--version"}).options.version);
}

TEST(RenderOptionsTest, UsageErrorsSayWhatIsWrong) {
  // Each error is a fragment that the message must contain, so the wording around it may change
  // freely. It must not be empty, because an empty fragment is found in any text, even in the
  // empty error of a successful parse.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{}, "no MIDI file given"},
      {{"--loud", "a.mid"}, "unknown option --loud"},
      {{"a.mid", "-o"}, "-o needs a value"},
      {{"-o", "x.wav", "a.mid", "b.mid"}, "for several songs use -d DIR"},
      {{"-o", "x.wav", "-d", "d", "a.mid"}, "-o and -d exclude each other"},
      {{"--format", "mp3", "a.mid"}, "unknown format \"mp3\""},
      {{"-o", "x.wav", "--format", "flac", "a.mid"}, "does not agree with the extension"},
      {{"--rate", "7999", "a.mid"}, "from 8000 to 96000"},
      {{"--rate", "96001", "a.mid"}, "from 8000 to 96000"},
      {{"--rate", "44.1k", "a.mid"}, "not a number of Hz"},
      {{"--tempo", "24", "a.mid"}, "the tempo \"24\" is not a percentage from 25 to 400"},
      {{"--tempo", "401%", "a.mid"}, "from 25 to 400"},
      {{"--tempo", "fast", "a.mid"}, "is not a percentage"},
      {{"--transpose", "25", "a.mid"}, "not a number of semitones from -24 to +24"},
      {{"--transpose", "-25", "a.mid"}, "from -24 to +24"},
      {{"--bits", "8", "a.mid"}, "use 16, 24 or 32f"},
      {{"--bits", "32f", "--format", "flac", "a.mid"}, "FLAC holds 16- or 24-bit samples"},
      {{"--bits", "24", "-o", "a.ogg", "a.mid"}, "leave out --bits"},
      {{"-j", "0", "a.mid"}, "not from 1 to 64"},
      {{"-j", "65", "a.mid"}, "not from 1 to 64"},
      {{"-j", "two", "a.mid"}, "not from 1 to 64"},
      {{"--progress", "--quiet", "a.mid"}, "exclude each other"},
      {{"", "a.mid"}, "an empty file name"},
      {{"--soundfont=", "a.mid"}, "--soundfont needs a file name"},
      {{"--max-length", "0", "a.mid"}, "is not a length"},
      {{"--max-length", "4 h", "a.mid"}, "is not a length"},
      {{"--max-length", "1:60", "a.mid"}, "is not a length"},
      {{"--max-length", "1:2:3:4", "a.mid"}, "is not a length"},
      {{"--max-length", "1:30h", "a.mid"}, "is not a length"},
      {{"--max-length", "1001h", "a.mid"}, "at most 1000h"},
      {{"--shard", "0/3", "a.mid"}, "is not K/N"},
      {{"--shard", "4/3", "a.mid"}, "is not K/N"},
      {{"--shard", "3", "a.mid"}, "is not K/N"},
      {{"--shard", "1/x", "a.mid"}, "is not K/N"},
      {{"--files-from="}, "needs a file name, or - for standard input"},
      {{"--files-from", "a", "--files-from", "b"}, "is given twice"},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed = Parse(c.arguments);
    EXPECT_NE(parsed.error.find(c.error), std::string::npos)
        << (c.arguments.empty() ? "(none)" : c.arguments.front()) << ": " << parsed.error;
  }
  // The highest and lowest rates are taken.
  EXPECT_EQ(Parse({"--rate", "8000", "a.mid"}).error, "");
  EXPECT_EQ(Parse({"--rate", "96000", "a.mid"}).error, "");
}

TEST(RenderOptionsTest, TheLongestSongInEachSpelling) {
  // A bare number is seconds, two parts are minutes and seconds, three are hours, minutes and
  // seconds: "1:30:00" is 3600 + 30 * 60 = 5400. "1000h" is the greatest length taken, as 1001h is
  // refused above.
  const struct {
    std::string text;
    double seconds;
  } cases[] = {
      {"90", 90},   {"90s", 90},        {"90m", 5'400},  {"4h", 14'400},
      {"1:30", 90}, {"1:30:00", 5'400}, {"0.5h", 1'800}, {"1000h", 3'600'000},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed = Parse({"--max-length", c.text, "a.mid"});
    ASSERT_EQ(parsed.error, "") << c.text;
    EXPECT_DOUBLE_EQ(parsed.options.max_seconds, c.seconds) << c.text;
    // The limit has to reach the planned song too, not only the options.
    EXPECT_DOUBLE_EQ(PlanSongs(parsed.options)[0].max_seconds, c.seconds) << c.text;
  }
  EXPECT_DOUBLE_EQ(Parse({"a.mid"}).options.max_seconds, 4 * 3'600.0);
}

TEST(RenderOptionsTest, AShardKeepsItsShareOfTheSongsInTheirOrder) {
  std::vector<std::string> arguments = {"--shard", "2/3", "-d", "out"};
  for (int i = 0; i < 30; ++i) arguments.push_back(std::to_string(i) + ".mid");
  const ParsedOptions parsed = Parse(arguments);
  ASSERT_EQ(parsed.error, "");
  // The expected share comes from InShard itself, so this test does not fix which songs belong to
  // share 2. It checks that the plan uses that same rule and keeps the order given.
  std::vector<std::string> expected;
  for (int i = 0; i < 30; ++i) {
    const std::string song = std::to_string(i) + ".mid";
    if (InShard(song, {2, 3})) expected.push_back(song);
  }
  std::vector<std::string> planned;
  for (const PlannedSong& song : PlanSongs(parsed.options)) planned.push_back(song.song);
  EXPECT_EQ(planned, expected);
  // Without these two checks the test would also pass if InShard took no song or took all thirty.
  EXPECT_FALSE(planned.empty());
  EXPECT_LT(planned.size(), 30u);
}

TEST(RenderOptionsTest, AListOfSongsIsCheckedOnceRead) {
  // Parsing cannot count the songs of a list it has not read, so -o together with a list passes
  // here. CheckSongs makes the count later, and the steps below refill the same options to show it
  // none, two and one song.
  ParsedOptions parsed = Parse({"-o", "x.wav", "--files-from", "list"});
  ASSERT_EQ(parsed.error, "");  // the list is not read yet
  EXPECT_NE(CheckSongs(parsed.options).find("the list names none"), std::string::npos);
  parsed.options.songs = {"a.mid", "b.mid"};
  EXPECT_NE(CheckSongs(parsed.options).find("for several songs use -d DIR"), std::string::npos);
  parsed.options.songs = {"a.mid"};
  EXPECT_EQ(CheckSongs(parsed.options), "");
  // An empty list to render is no mistake: a share can be empty.
  EXPECT_EQ(CheckSongs(Parse({"--files-from", "-"}).options), "");
}

TEST(RenderOptionsTest, TwoSongsNeverWriteOneFile) {
  const ParsedOptions parsed =
      Parse({"-d", "out", "a/song.mid", "b/song.kar", "a/other.mid", "./a/song.mid"});
  ASSERT_EQ(parsed.error, "");
  const std::vector<PlannedSong> planned = PlanSongs(parsed.options);
  // A refused song keeps its place in the plan with its error set, so the indices below follow the
  // arguments. The first song takes out/song.wav. The .kar file loses its extension and wants the
  // same target, and so does "./a/song.mid", the first song spelled another way.
  ASSERT_EQ(planned.size(), 4u);
  EXPECT_EQ(planned[0].error, "");
  EXPECT_NE(planned[1].error.find("\"a/song.mid\""), std::string::npos) << planned[1].error;
  EXPECT_EQ(planned[2].error, "");
  EXPECT_NE(planned[3].error.find("out/song.wav"), std::string::npos) << planned[3].error;

  // Beside their songs, the same names in two folders are two files.
  const std::vector<PlannedSong> beside = PlanSongs(Parse({"a/song.mid", "b/song.mid"}).options);
  EXPECT_EQ(beside[0].error, "");
  EXPECT_EQ(beside[1].error, "");
}

TEST(ProgressReportTest, TheLineTellsSongsDoneTheCurrentSongAndTheSpeed) {
  BatchSnapshot snapshot;
  snapshot.songs = 10;
  snapshot.finished = 3;
  snapshot.current = "/music/freedoom/d_e1m1.mid";
  snapshot.current_fraction = 0.456;
  snapshot.others_rendering = 2;
  snapshot.audio_seconds = 870;
  snapshot.wall_seconds = 10;
  // The fraction 0.456 is cut to 45%, not rounded to 46, the speed is 870 / 10 = 87, and of the
  // path only the file's name is shown. The whole line has 45 characters, so at a width of 40 the
  // name gives up five and the line fits exactly.
  EXPECT_EQ(ProgressLine(snapshot, 79), "[3/10] 45% d_e1m1.mid, +2 more, 87x real time");
  // A narrow terminal shortens the song's name first.
  EXPECT_EQ(ProgressLine(snapshot, 40), "[3/10] 45% d_..., +2 more, 87x real time");
  EXPECT_LE(ProgressLine(snapshot, 20).size(), 20u);

  // With no current song the percentage and name drop out, and with no time elapsed there is no
  // speed to divide out, so only the count is left.
  snapshot.current.clear();
  snapshot.others_rendering = 0;
  snapshot.wall_seconds = 0;
  EXPECT_EQ(ProgressLine(snapshot, 79), "[3/10]");
}

TEST(ProgressReportTest, LengthsOfAudioReadAsAClock) {
  EXPECT_EQ(FormatAudioLength(0), "0:00.0");
  EXPECT_EQ(FormatAudioLength(185.24), "3:05.2");
  // Rounding to tenths has to come before the split into minutes: 59.96 becomes 60.0 and carries
  // over, where splitting first would give "0:60.0".
  EXPECT_EQ(FormatAudioLength(59.96), "1:00.0");
  EXPECT_EQ(FormatAudioLength(3723.4), "1:02:03.4");
}

// The batch's own presets are worked out for a batch up to the limit, counting only the songs
// to render; beyond it, every preset of the stack is read (no songs named).
TEST(RenderOptionsTest, TheSongsWhosePresetsAreReadFirstAreThoseToRenderUpToTheLimit) {
  // Puts failed songs before those to render and skipped ones after them, so that taking songs by
  // position instead of by their state would give wrong names. The songs to render are named "0",
  // "1" and so on.
  const auto batch = [](std::size_t to_render, std::size_t failed, std::size_t skipped) {
    std::vector<PlannedSong> songs;
    const auto add = [&](const std::string& name, const std::string& error, bool done) {
      PlannedSong song;
      song.song = name;
      song.error = error;
      song.skipped = done;
      songs.push_back(song);
    };
    for (std::size_t i = 0; i < failed; ++i) add("bad", "why", false);
    for (std::size_t i = 0; i < to_render; ++i) add(std::to_string(i), "", false);
    for (std::size_t i = 0; i < skipped; ++i) add("done", "", true);
    return songs;
  };
  // The third row holds ten songs more than the limit yet is planned in full, since failed and
  // skipped songs do not count. One song to render beyond the limit gives an empty list rather
  // than a shortened one.
  const struct {
    std::size_t to_render, failed, skipped, planned;
  } cases[] = {
      {1, 0, 0, 1},
      {3, 2, 2, 3},
      {kMostSongsPlanned, 5, 5, kMostSongsPlanned},
      {kMostSongsPlanned + 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to_render);
    const std::vector<std::string> planned = SongsToPlan(batch(c.to_render, c.failed, c.skipped));
    ASSERT_EQ(planned.size(), c.planned);
    // With three songs to render the last name must be "2"; a skipped song let through would leave
    // "done" at the end.
    if (!planned.empty()) {
      EXPECT_EQ(planned.back(), std::to_string(c.to_render - 1));
    }
  }
}

}  // namespace
}  // namespace tessivo::render
