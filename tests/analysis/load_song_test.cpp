/*
 * Loads songs from real files and checks what is left in the global Song, in the list and
 * indicator of the window, and in the calls to its ShowChannels hook. Each test writes its files
 * to a folder of its own process, calls LoadSong and compares the state. Since that state is
 * global and outlives a load, many tests load one song over another to show that nothing of the
 * first remains. MarkedSong is the usual first song, because it changes each thing the window
 * shows.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "riff_builder.h"
#include "smf_builder.h"
#include "song_fixture.h"

namespace tessivo::testing {
namespace {

namespace fs = std::filesystem;

// Adds a scratch folder and a recorder for the ShowChannels hook to the song fixture. The base is
// set up first and torn down last.
class LoadTest : public SongTest {
 protected:
  void SetUp() override {
    SongTest::SetUp();
    // The process id keeps test processes that run side by side out of each other's files.
    folder = fs::temp_directory_path() / ("tessivo-load-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    Window.ShowChannels = &RecordShowChannels;
    show_channels_flags.clear();
  }
  void TearDown() override {
    fs::remove_all(folder);
    SongTest::TearDown();
  }

  // The stream is a temporary, closed at the end of its statement, so the bytes are in the file
  // before the path is returned. Writing to a name again replaces the file.
  std::string Write(const std::string& name, const Bytes& bytes) {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  static void RecordShowChannels(std::int32_t flag) { show_channels_flags.push_back(flag); }
  // Static because the hook is a static function without an object; it therefore outlives a test,
  // and SetUp empties it.
  static inline std::vector<std::int32_t> show_channels_flags;

  // A song that leaves a mark everywhere the window shows it.
  static Bytes MarkedSong() {
    // Division 0 makes a tick 100 ms. Program 6 comes at tick 20, so the second segment starts at
    // 2 s; both notes sound together from there, which gives a polyphony of 2; the track ends at
    // tick 30, or 3000 ms. The sysex gives the caption and the text event the list line.
    return Smf(
        1, 0,
        {Track()
             .Sysex(0, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7})
             .Text(0, "lyric")
             .End(),
         Track().Program(0, 0, 5).Program(20, 0, 6).NoteOn(0, 0, 60).NoteOn(0, 0, 64).End(10)});
  }

  fs::path folder;
};

TEST_F(LoadTest, BytesReadAreOfferedForThatPathOnlyUntilTheNextLoad) {
  const std::string path = Write("song.mid", MarkedSong());
  LoadSong(path.c_str());
  const std::span<const std::uint8_t> loaded = LoadedSongBytes(path.c_str());
  EXPECT_EQ(Bytes(loaded.begin(), loaded.end()), MarkedSong());
  EXPECT_TRUE(LoadedSongBytes((folder / "other.mid").c_str()).empty());
  // A load that fails ends the offer too, and offers nothing for its own path either.
  LoadSong((folder / "missing.mid").c_str());
  EXPECT_TRUE(LoadedSongBytes(path.c_str()).empty());
  EXPECT_TRUE(LoadedSongBytes((folder / "missing.mid").c_str()).empty());
}

TEST_F(LoadTest, LoadsAnalysesAndShowsSegmentZero) {
  LoadSong(Write("song.mid", MarkedSong()).c_str());
  EXPECT_EQ(Song.SongSize, static_cast<std::int32_t>(MarkedSong().size()));
  EXPECT_EQ(Song.SegmentCount, 2);
  EXPECT_EQ(Song.MaxPoly, 2);
  // 20 ticks to the second program and 10 more to the end, at 100 ms each.
  EXPECT_EQ(Song.SongLengthMs, 3000);
  EXPECT_EQ(indicator.caption, "GS - Roland");
  EXPECT_EQ(list.lines, std::vector<std::string>{"lyric  "});
  EXPECT_EQ(show_channels_flags, std::vector<std::int32_t>{1});
}

TEST_F(LoadTest, ASongThatCannotBeReadLeavesNothingOfThePreviousOne) {
  const std::string song = Write("song.mid", MarkedSong());
  fs::create_directory(folder / "folder.mid");
  ASSERT_EQ(::mkfifo((folder / "fifo.mid").c_str(), 0600), 0);
  // A device that never ends: reading until the end of the file would not return.
  fs::create_symlink("/dev/zero", folder / "zero.mid");
  const std::string unreadable = Write("unreadable.mid", MarkedSong());
  fs::permissions(unreadable, fs::perms::none);
  // Root can read a file without permissions, so the unreadable case is used only where access
  // says it really is unreadable.
  const bool root_reads_anything = ::access(unreadable.c_str(), R_OK) == 0;

  // The last entry is exactly the size of the buffer, which is already too large.
  std::vector<std::string> cannot_be_read = {
      "",
      (folder / "missing.mid").string(),
      (folder / "folder.mid").string(),
      (folder / "fifo.mid").string(),  // must not block waiting for a writer
      (folder / "zero.mid").string(),
      Write("too-large.mid", Bytes(kMidiFileBufferSize, 0)),
  };
  if (!root_reads_anything) cannot_be_read.push_back(unreadable);

  for (const std::string& path : cannot_be_read) {
    // A good song goes in before each bad path, and the check below makes sure it did; otherwise
    // the empty state could be left from the round before.
    LoadSong(song.c_str());
    ASSERT_EQ(Song.SegmentCount, 2);
    show_channels_flags.clear();
    LoadSong(path.c_str());
    EXPECT_EQ(Song.SegmentCount, 0) << path;
    EXPECT_EQ(Song.CurrentSegment, 0) << path;
    EXPECT_EQ(Song.MaxPoly, 0) << path;
    EXPECT_EQ(Song.SongSize, 0) << path;
    EXPECT_TRUE(list.lines.empty()) << path;
    EXPECT_EQ(indicator.caption, " ") << path;
    EXPECT_EQ(indicator.color, kSilver) << path;
    // The window is told once even when nothing could be read, so that it redraws without the old
    // song.
    EXPECT_EQ(show_channels_flags, std::vector<std::int32_t>{1}) << path;
    EXPECT_EQ(Song.ProgramTimeline[0][0], kNoProgram) << path;
    const std::uint8_t* buffer = Song.MidiFileBuffer.get();
    // The whole buffer is checked, not just the length of the song that was there.
    EXPECT_TRUE(std::all_of(buffer, buffer + kMidiFileBufferSize, [](auto b) { return b == 0; }))
        << path;
  }
}

// tessivo-scan never calls ClearSegmentTables: its tables start as the zero pages of a new
// process, where every entry reads as program 0 (Grand Piano) rather than no program.
TEST_F(LoadTest, SegmentsAreRightInAProcessThatNeverClearedTheTables) {
  for (auto& channel : Song.ProgramTimeline) channel.fill(0);
  Song.SegmentStarts.fill(0);
  Song.SegmentCount = 0;
  // Without a program change the song has no segments, yet segment 0 must still say that no
  // channel has a program.
  const std::string no_programs =
      Write("no-programs.mid", Smf(0, 96, {Track().NoteOn(0, 3, 60).End(96)}));
  auto expect_no_program_in_segment_zero = [](const std::string& what) {
    for (int channel = 0; channel < kChannelCount; ++channel) {
      EXPECT_EQ(Song.ProgramTimeline[channel][0], kNoProgram) << what << ", channel " << channel;
    }
  };

  LoadSong(no_programs.c_str());
  EXPECT_EQ(Song.SegmentCount, 0);
  expect_no_program_in_segment_zero("first song");

  LoadSong(Write("song.mid", MarkedSong()).c_str());
  ASSERT_EQ(Song.SegmentCount, 2);
  EXPECT_EQ(Starts(), (std::vector<std::int32_t>{0, 2, kSegmentSentinel}));
  EXPECT_EQ(Programs(0), (std::vector<int>{5, 6}));
  // Channels the song does not use must read as no program in both segments, not as the zeros put
  // there above.
  for (int channel = 1; channel < kChannelCount; ++channel) {
    EXPECT_EQ(Programs(channel), (std::vector<int>{kNoProgram, kNoProgram})) << channel;
  }

  LoadSong(no_programs.c_str());
  EXPECT_EQ(Song.SegmentCount, 0);
  expect_no_program_in_segment_zero("after a song with programs");
  // The marked song's second segment started at 2 here; that value must not outlast it.
  EXPECT_EQ(Song.SegmentStarts[1], 0);

  LoadSong((folder / "missing.mid").c_str());
  expect_no_program_in_segment_zero("after a file that was not read");
}

// The window readies segment 0 at its start and fills the rest of the tables after its first
// paint, maybe with a song loaded in between: the two steps leave what ClearSegmentTables
// would, past whatever that song wrote.
TEST_F(LoadTest, TablesFilledPastTheSongAfterTheStartKeepTheSongsSegments) {
  // Zeroed tables stand for a new process, and ClearSongSegments is the window's first step;
  // ClearSegmentTablesPastSong is the second.
  auto start_as_a_new_process = [] {
    for (auto& channel : Song.ProgramTimeline) channel.fill(0);
    Song.SegmentStarts.fill(0);
    Song.SegmentCount = 0;
    ClearSongSegments();
  };
  // The arguments are the first entries that no song has written: everything from there on must be
  // as in cleared tables.
  auto expect_start_state_from = [](std::int32_t programs_from, std::int32_t starts_from) {
    for (int channel = 0; channel < kChannelCount; ++channel) {
      const auto& timeline = Song.ProgramTimeline[channel];
      EXPECT_TRUE(std::all_of(timeline.begin() + programs_from, timeline.end(),
                              [](std::uint8_t p) { return p == kNoProgram; }))
          << "channel " << channel;
    }
    EXPECT_TRUE(std::all_of(Song.SegmentStarts.begin() + starts_from, Song.SegmentStarts.end(),
                            [](std::int32_t start) { return start == 0; }));
  };

  start_as_a_new_process();
  ClearSegmentTablesPastSong();
  expect_start_state_from(0, 0);

  start_as_a_new_process();
  LoadSong(Write("song.mid", MarkedSong()).c_str());
  ClearSegmentTablesPastSong();
  EXPECT_EQ(Starts(), (std::vector<std::int32_t>{0, 2, kSegmentSentinel}));
  EXPECT_EQ(Programs(0), (std::vector<int>{5, 6}));
  // Two segments use program entries 0 and 1, while the starts use three entries, 0, 2 and the
  // sentinel, so the untouched part begins at 2 and 3.
  expect_start_state_from(2, 3);
}

TEST_F(LoadTest, TheSizeLimitIsExclusive) {
  Bytes just_under = MarkedSong();
  // Zeros after the last track do not disturb the analysis, so the song can be padded to any size.
  just_under.resize(kMidiFileBufferSize - 1, 0);
  LoadSong(Write("just-under.mid", just_under).c_str());
  EXPECT_EQ(Song.SongSize, kMidiFileBufferSize - 1);
  EXPECT_EQ(indicator.caption, "GS - Roland");

  just_under.push_back(0);
  LoadSong(Write("at-limit.mid", just_under).c_str());
  EXPECT_EQ(Song.SongSize, 0);
  EXPECT_EQ(indicator.caption, " ");
}

TEST_F(LoadTest, AnEmptyFileIsReadAndFailsInTheHeader) {
  LoadSong(Write("empty.mid", {}).c_str());
  // This error comes from the analysis, so the file counted as read; a file of no bytes is not
  // treated like a missing one.
  EXPECT_EQ(Song.AnalysisError, kErrorHeaderTruncated);
  EXPECT_EQ(indicator.caption, " ");
  EXPECT_EQ(show_channels_flags, std::vector<std::int32_t>{1});
}

TEST_F(LoadTest, ASmallerSongLeavesNoBytesOfALargerOne) {
  Bytes large = MarkedSong();
  // The filler is not zero, so that any byte left over shows. The small song is 26 bytes, a
  // 14-byte header and a 12-byte track, so bytes 26 to 4095 must be zero.
  large.resize(4096, 0xAB);
  LoadSong(Write("large.mid", large).c_str());
  const Bytes small = Smf(0, 96, {Track().End()});
  LoadSong(Write("small.mid", small).c_str());
  EXPECT_EQ(Song.SongSize, static_cast<std::int32_t>(small.size()));
  for (std::int32_t i = Song.SongSize; i < 4096; ++i) {
    ASSERT_EQ(Song.MidiFileBuffer[i], 0) << "byte " << i;
  }
}

TEST_F(LoadTest, ARiffMidiFileIsAnalysedAsTheSongInsideIt) {
  // An INFO list with a one-letter title, its size stored low byte first. It stands before the
  // data chunk, so the song lies further into the file and has to be moved to the start of the
  // buffer.
  const Bytes info = RiffChunk("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 1, 0, 0, 0, 'x'});
  const Bytes file = RiffForm("RMID", {info, RiffChunk("data", MarkedSong())});
  // Over a longer song, so that both what the wrapper and what that song left must go.
  Bytes longer = MarkedSong();
  longer.resize(file.size() + 100, 0xAB);
  LoadSong(Write("longer.mid", longer).c_str());

  show_channels_flags.clear();
  EXPECT_TRUE(LoadSong(Write("song.rmi", file).c_str()));
  const Bytes song = MarkedSong();
  ASSERT_EQ(Song.SongSize, static_cast<std::int32_t>(song.size()));
  EXPECT_TRUE(std::equal(song.begin(), song.end(), Song.MidiFileBuffer.get()));
  // The range runs to the end of the longer song, which is 100 bytes past the wrapper, and so
  // covers the remains of both.
  for (std::size_t i = song.size(); i < longer.size(); ++i) {
    ASSERT_EQ(Song.MidiFileBuffer[i], 0) << "byte " << i;
  }
  EXPECT_EQ(Song.AnalysisError, kNoError);
  EXPECT_EQ(Song.SegmentCount, 2);
  EXPECT_EQ(Song.SongLengthMs, 3000);
  EXPECT_EQ(indicator.caption, "GS - Roland");
  EXPECT_EQ(list.lines, std::vector<std::string>{"lyric  "});
  EXPECT_EQ(show_channels_flags, std::vector<std::int32_t>{1});
}

TEST_F(LoadTest, ARiffMidiFileWithABankLargerThanTheSongLimitPlaysItsSong) {
  const Bytes info =
      RiffChunk("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 2, 0, 0, 0, 'h', 'i'});
  Bytes bank{'s', 'f', 'b', 'k'};
  // The bank alone is larger than the song buffer, so the file cannot be read into it whole; the
  // song and the title must be picked out of their chunks.
  bank.resize(kMidiFileBufferSize + 16, 0);
  const std::string path =
      Write("big.rmi",
            RiffForm("RMID", {RiffChunk("data", MarkedSong()), info, RiffChunk("RIFF", bank)}));
  EXPECT_TRUE(LoadSong(path.c_str()));
  EXPECT_EQ(Song.SongSize, static_cast<std::int32_t>(MarkedSong().size()));
  EXPECT_EQ(Song.AnalysisError, kNoError);
  // Asserted, since the next line dereferences the pointer.
  ASSERT_NE(LoadedSongWrapper(path.c_str()), nullptr);
  EXPECT_EQ(LoadedSongWrapper(path.c_str())->title, "hi");

  // The song itself is held to the limit.
  Bytes song = MarkedSong();
  song.resize(kMidiFileBufferSize, 0);
  EXPECT_FALSE(
      LoadSong(Write("big-song.rmi", RiffForm("RMID", {RiffChunk("data", song)})).c_str()));
  EXPECT_EQ(Song.SongSize, 0);
}

TEST_F(LoadTest, ARiffFileWithoutASongIsNotAMidiFile) {
  // The first has the right form type but no data chunk; the second holds a good song in a data
  // chunk, but under another form type, which is enough to refuse it.
  for (const Bytes& file : {RiffForm("RMID", {RiffChunk("LIST", {'I', 'N', 'F', 'O'})}),
                            RiffForm("WAVE", {RiffChunk("data", MarkedSong())})}) {
    LoadSong(Write("song.mid", MarkedSong()).c_str());
    // The result says that the file was read, not that it is a song: the fault is in
    // AnalysisError. A song over the limit, by contrast, returns false.
    EXPECT_TRUE(LoadSong(Write("wrapper.rmi", file).c_str()));
    EXPECT_EQ(Song.AnalysisError, kErrorNotMidi);
    EXPECT_EQ(Song.SegmentCount, 0);
    EXPECT_EQ(indicator.caption, " ");
  }
}

TEST_F(LoadTest, LoadingTwiceGivesTheSameState) {
  const std::string path = Write("song.mid", MarkedSong());
  LoadSong(path.c_str());
  const auto starts = Starts();
  const auto programs = Programs(0);
  // Copies, because the second load changes the list itself.
  const auto lines = list.lines;
  Song.CurrentSegment = 1;  // as playback moves it
  LoadSong(path.c_str());
  EXPECT_EQ(Starts(), starts);
  EXPECT_EQ(Programs(0), programs);
  EXPECT_EQ(list.lines, lines);
  EXPECT_EQ(Song.CurrentSegment, 0);
}

TEST_F(LoadTest, NoBufferDoesNothing) {
  FreeMidiFileBuffer();
  LoadSong(Write("song.mid", MarkedSong()).c_str());
  EXPECT_TRUE(show_channels_flags.empty());
  // The caption is not even blanked, as it is for a file that cannot be read: without a buffer the
  // load leaves the window alone.
  EXPECT_EQ(indicator.caption, "unset");
}

}  // namespace
}  // namespace tessivo::testing
