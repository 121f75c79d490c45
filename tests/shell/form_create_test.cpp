#include <QApplication>
#include <cstdio>

#include "form_fixture.h"
#include "song_state.h"

namespace tessivo {
namespace {

using FormCreateTest = testing::FormTest;

bool NoMemory() {
  return false;
}

TEST_F(FormCreateTest, PreparesTheSongStateAndRecordsTheStartFolder) {
  Song.ProgramTimeline[3][7] = 12;
  Song.SegmentStarts[5] = 9;
  Create();
  ASSERT_NE(Song.MidiFileBuffer, nullptr);
  EXPECT_EQ(Song.MidiFileBuffer[kMidiFileBufferSize - 1], 0);
  EXPECT_EQ(Song.ProgramTimeline[3][7], kNoProgram);
  EXPECT_EQ(Song.SegmentStarts[5], 0);
  EXPECT_EQ(std::string(StartDirectory.data()), start_);
}

TEST_F(FormCreateTest, ClosingFreesTheSongBuffer) {
  TForm1* form = Create();
  form->close();
  EXPECT_EQ(Song.MidiFileBuffer, nullptr);
  EXPECT_TRUE(testing::ReadBytes(start_ + "/kelv.cfg").size() == 10'240u);
}

// The child reports the box it answered on stderr, where the parent reads it.
void ReportBox(const testing::ShownBox& box) {
  bool window_shown = false;
  for (const QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<const TForm1*>(widget) != nullptr && widget->isVisible()) window_shown = true;
  }
  std::fprintf(stderr, "box [%s] caption [%s] buttons %d window %s\n", box.text.c_str(),
               box.caption.c_str(), box.buttons, window_shown ? "shown" : "hidden");
}

TEST(FormCreateDeathTest, WithoutMemoryForTheSongTheProgramSaysSoAndEndsWithCodeOne) {
  EXPECT_EXIT(
      {
        testing::TempTree tree;
        tree.Enter();
        testing::MessageBoxWatcher boxes(&ReportBox);
        TApplication application;
        application.Initialize();
        TForm1* form = nullptr;
        application.CreateForm(
            form, testing::TestSetup(tree, std::make_shared<VirtualDevice>(), &NoMemory));
      },
      ::testing::ExitedWithCode(1),
      "box \\[No initialize: MidiFileBuffer !\\] caption \\[System Error !\\] buttons 1 window "
      "hidden");
}

}  // namespace
}  // namespace tessivo
