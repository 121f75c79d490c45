#include <QApplication>
#include <QTest>
#include <cstdio>

#include "form_fixture.h"
#include "song_state.h"

namespace tessivo {
namespace {

using FormCreateTest = testing::FormTest;

bool NoMemory() {
  return false;
}

// Segment 0, all that is read before a song, is ready at once; the rest of the tables once the
// window has been painted.
TEST_F(FormCreateTest, PreparesTheSongStateAndRecordsTheStartFolder) {
  Song.SegmentCount = 0;
  Song.ProgramTimeline[3][0] = 12;
  Song.ProgramTimeline[3][7] = 12;
  Song.SegmentStarts[5] = 9;
  Create();
  ASSERT_NE(Song.MidiFileBuffer, nullptr);
  EXPECT_EQ(Song.MidiFileBuffer[kMidiFileBufferSize - 1], 0);
  EXPECT_EQ(Song.ProgramTimeline[3][0], kNoProgram);
  EXPECT_EQ(std::string(StartDirectory.data()), start_);
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return Song.ProgramTimeline[3][7] == kNoProgram && Song.SegmentStarts[5] == 0; }));
}

TEST_F(FormCreateTest, ClosingFreesTheSongBuffer) {
  TForm1* form = Create();
  form->close();
  EXPECT_EQ(Song.MidiFileBuffer, nullptr);
  EXPECT_TRUE(testing::ReadBytes(start_ + "/kelv.cfg").size() == 10'240u);
}

// The program then returns the code from main, after the window and the devices it started
// have been taken down, rather than ending the process under their threads.
TEST_F(FormCreateTest, WithoutMemoryForTheSongTheProgramSaysSoAndEndsWithCodeOne) {
  const std::string elsewhere = tree_.Folder("elsewhere");
  WriteSettings(start_, testing::RecordBytes(elsewhere, '/', '/', '/', elsewhere, ""));
  TForm1* form = Create("start", &NoMemory);
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].text, "No initialize: MidiFileBuffer !");
  EXPECT_EQ(boxes_.Shown()[0].caption, "System Error !");
  EXPECT_EQ(boxes_.Shown()[0].buttons, 1);
  EXPECT_EQ(app_.ExitCode(), 1);
  EXPECT_FALSE(form->isVisible());
  // Nothing else of FormCreate ran, and no tick comes.
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_NE(form->DirectoryListBox1->Directory(), elsewhere);
  EXPECT_EQ(Song.MidiFileBuffer, nullptr);
}

}  // namespace
}  // namespace tessivo
