/*
 * Builds the window on a temporary start folder and a test device and checks what a user would
 * see: where controls stand, how they start, and how text, colours and pictures reach them. Files
 * and settings have to be written before Create, because the window reads them while it is built.
 * The tests then work from two sides: they write through the globals Window and ChannelRows, or
 * load a song, and read the result back from the form's widgets. Many checks guard against a Qt
 * default that would differ, such as rich text in labels.
 */
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "analysis.h"
#include "channel_rows.h"
#include "folder_reads.h"
#include "form_fixture.h"
#include "image_list.h"
#include "smf_builder.h"
#include "song_state.h"
#include "window_parts.h"

namespace tessivo {
namespace {

using WindowTest = testing::FormTest;

// A control's object name, by which the test finds it, and its place relative to the form.
struct Placement {
  std::string name;
  QRect geometry;
};

std::vector<Placement> DescribedPlacements() {
  std::vector<Placement> placements = {
      {"Panel1", {0, 0, 497, 25}},
      {"ScrollBar1", {0, 32, 345, 17}},
      {"Panel2", {352, 32, 145, 17}},
      {"DriveComboBox1", {0, 56, 497, 22}},
      {"DirectoryListBox1", {0, 80, 497, 121}},
      {"FileListBox1", {0, 208, 497, 209}},
      {"ListBox1", {0, 424, 497, 121}},
      {"Panel21", {504, 0, 161, 25}},
      {"MediaPlayer1", {672, 0, 113, 25}},
  };
  // Rows are 32 pixels apart and 33 high, so neighbours share one line of pixels. The last, row
  // 15, stands at 32 + 32 * 15 = 512 and holds Image16 and Panel20: pictures count from 1 and row
  // panels from 5.
  for (int row = 0; row < 16; ++row) {
    placements.push_back({"Image" + std::to_string(row + 1), {504, 32 + 32 * row, 41, 33}});
    placements.push_back({"Panel" + std::to_string(row + 5), {544, 32 + 32 * row, 241, 33}});
  }
  return placements;
}

TEST_F(WindowTest, EveryControlStandsWhereTheDescriptionPutsIt) {
  TForm1* form = Create();
  for (const Placement& placement : DescribedPlacements()) {
    const auto* control = form->findChild<QWidget*>(QString::fromStdString(placement.name));
    // A renamed or missing control stops the test here, before the pointer is used.
    ASSERT_NE(control, nullptr) << placement.name;
    EXPECT_EQ(control->geometry(), placement.geometry) << placement.name;
  }
  // The row accessors count from 0 and must agree with the numbers in the names: 15 + 5 gives
  // Panel20, 0 + 1 gives Image1.
  EXPECT_EQ(form->RowPanel(15), form->Panel20);
  EXPECT_EQ(form->RowImage(0), form->Image1);
}

TEST_F(WindowTest, TheWindowIsFixedInSizeWithoutAMaximiseButton) {
  TForm1* form = Create();
  EXPECT_EQ(form->size(), QSize(790, 547));
  // Equal limits are what keep the window from being resized.
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  EXPECT_EQ(form->pos(), QPoint(152, 106));
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(form->isVisible());
}

TEST_F(WindowTest, TabOrderFollowsTheDescription) {
  TForm1* form = Create();
  // The panels take no keyboard focus; these are the controls that do, in their order.
  const std::vector<std::string> expected = {"MediaPlayer1", "DirectoryListBox1", "DriveComboBox1",
                                             "FileListBox1", "ScrollBar1",        "ListBox1"};
  std::vector<std::string> chain;
  QWidget* widget = form->MediaPlayer1;
  // Qt's focus chain is a ring through the widgets of the window, focusable or not. The walk
  // starts at the player, keeps the widgets that Tab can reach, and ends when it comes round to
  // the player again.
  do {
    if (widget->focusPolicy() & Qt::TabFocus) chain.push_back(widget->objectName().toStdString());
    widget = widget->nextInFocusChain();
  } while (widget != form->MediaPlayer1);
  EXPECT_EQ(chain, expected);
  for (const QLabel* panel : form->findChildren<QLabel*>()) {
    EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus) << panel->objectName().toStdString();
  }
}

// The start folder holds a file, so the list is filled while the panels still have to be empty:
// listing a file must not show it as chosen.
TEST_F(WindowTest, AtStartTheCaptionIsSetThePanelsAreEmptyAndTheTimerTicksEverySecond) {
  tree_.File("start/one.mid");
  TForm1* form = Create();
  EXPECT_EQ(form->windowTitle().toStdString(), "Tessivo...");
  for (QLabel* panel : form->findChildren<QLabel*>()) {
    EXPECT_TRUE(panel->text().isEmpty()) << panel->objectName().toStdString();
  }
  EXPECT_EQ(form->ListBox1->count(), 0);
  EXPECT_FALSE(form->ScrollBar1->isEnabled());
  EXPECT_EQ(form->ScrollBar1->minimum(), 0);
  EXPECT_EQ(form->ScrollBar1->maximum(), 100);
  EXPECT_EQ(form->FileListBox1->ItemsCount(), 1);
  EXPECT_EQ(form->Timer1->interval(), 1000);
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_TRUE(boxes_.Shown().empty());
}

// The file list was read once for its default mask and again for the mask of the window's
// description: a folder of many files was listed twice at every start.
TEST_F(WindowTest, AtStartEachListReadsTheStartFolderOnce) {
  tree_.File("start/one.mid");
  tree_.Folder("start/inner");
  // Set up before the window is created, so that the reads made during construction are counted
  // too.
  testing::FolderReads reads(start_);
  // Without a working watch the count would say nothing about the window.
  ASSERT_TRUE(reads.Watching());
  TForm1* form = Create();
  // Waits until the window is on screen, so a read caused by showing it also counts.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  EXPECT_EQ(form->FileListBox1->ItemsCount(), 1);
  // Once for the folder list's subfolders, once for the file list's files.
  EXPECT_EQ(reads.Take(), 2);
}

TEST_F(WindowTest, SettingsThatShowAnotherFolderLeaveTheStartFolderToTheFolderListsFirstLook) {
  tree_.File("start/one.mid");
  const std::string elsewhere = tree_.Folder("elsewhere");
  tree_.File("elsewhere/two.mid");
  // Has to be on disk before Create, as the window takes its first folder from it.
  WriteSettings(start_, testing::RecordBytes(elsewhere, '/', '/', '/', elsewhere, ""));
  testing::FolderReads start_reads(start_);
  testing::FolderReads elsewhere_reads(elsewhere);
  ASSERT_TRUE(start_reads.Watching() && elsewhere_reads.Watching());
  TForm1* form = Create();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  EXPECT_EQ(form->FileListBox1->Directory(), elsewhere);
  EXPECT_EQ(form->FileListBox1->ItemPath(0), elsewhere + "/two.mid");
  // The folder list still begins in the start folder, which costs one read; the file list must not
  // look there at all. The saved folder is then read once by each list.
  EXPECT_EQ(start_reads.Take(), 1);
  EXPECT_EQ(elsewhere_reads.Take(), 2);
}

TEST_F(WindowTest, WindowsFontsBecomeTheDesktopsSansSerifElevenPixelsHigh) {
  TForm1* form = Create();
  for (QWidget* control : std::initializer_list<QWidget*>{
           form, form->Panel1, form->DriveComboBox1, form->DirectoryListBox1, form->ListBox1}) {
    const QFont font = control->font();
    // pixelSize() gives -1 for a font sized in points, so this also proves that the size was set
    // in pixels.
    EXPECT_EQ(font.pixelSize(), 11) << control->objectName().toStdString();
    EXPECT_NE(font.family(), QStringLiteral("MS Sans Serif"));
    EXPECT_NE(font.family(), QStringLiteral("System"));
  }
}

TEST_F(WindowTest, ThePositionBarEnablesItselfWhenItMovesAndIgnoresTheMouse) {
  TForm1* form = Create();
  // The bar starts disabled, and a disabled bar would ignore the mouse anyway. Moving it first
  // makes the click below a real trial.
  form->ScrollBar1->setValue(5);
  EXPECT_TRUE(form->ScrollBar1->isEnabled());
  // A click near the bar's right end, delivered as the window delivers a user's click.
  const QPoint near_end = form->ScrollBar1->geometry().topLeft() + QPoint(335, 8);
  // Sent to the native window, so that Qt itself picks the widget under the point; a click sent
  // straight to the bar would skip that choice. The point is (335, 40) in the form.
  QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, near_end);
  EXPECT_EQ(form->ScrollBar1->value(), 5);
}

TEST_F(WindowTest, EveryPanelShowsPlainText) {
  TForm1* form = Create();
  for (const QLabel* label : form->findChildren<QLabel*>()) {
    // By default a QLabel guesses the format and would render text that looks like HTML.
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
  }
}

TEST_F(WindowTest, MarkupInSongTextFileNamesAndRowsIsShownAsWritten) {
  const std::string markup = "<a href=\"x\">click</a> <b>loud</b>";
  // Has no closing tag, because a file name cannot contain a slash.
  tree_.File("start/<i>song<i>.mid");
  TForm1* form = Create();
  EXPECT_EQ(form->FileListBox1->item(0)->text().toStdString(), "<i>song<i>.mid");

  ASSERT_NE(Window.ListBox1, nullptr);
  // The order of a refill: empty the list, add the lines, end the update, and only then look at
  // the rows.
  Window.ListBox1->Clear();
  Window.ListBox1->Add(markup);
  Window.ListBox1->EndUpdate();
  EXPECT_EQ(form->ListBox1->item(0)->text().toStdString(), markup);

  ASSERT_NE(ChannelRows, nullptr);
  // Row 3 is Panel8, since the row panels start at Panel5.
  ChannelRows->SetCaption(3, markup);
  EXPECT_EQ(form->Panel8->text().toStdString(), markup);

  form->SetCaption("Tessivo...[*] <b>x</b>");
  // Qt reads a single [*] in a title as the place for its "modified" mark and drops it from view;
  // doubled, it shows as a literal [*]. windowTitle() returns the doubled form.
  EXPECT_EQ(form->windowTitle().toStdString(), "Tessivo...[*][*] <b>x</b>");
}

TEST_F(WindowTest, TheIndicatorShowsItsCaptionAndColours) {
  TForm1* form = Create();
  ASSERT_NE(Window.Panel21, nullptr);
  Window.Panel21->SetColor(kBlue);
  Window.Panel21->SetFontColor(kYellow);
  Window.Panel21->SetCaption("XG");
  EXPECT_EQ(form->Panel21->text().toStdString(), "XG");
  EXPECT_EQ(form->Panel21->palette().color(QPalette::Window), QColor(0, 0, 255));
  EXPECT_EQ(form->Panel21->palette().color(QPalette::WindowText), QColor(255, 255, 0));
  // A child widget does not paint its own background unless this is set, so the colour would sit
  // in the palette and not be seen.
  EXPECT_TRUE(form->Panel21->autoFillBackground());
}

TEST_F(WindowTest, TheSongsTextShowsInTheEncodingItWasWrittenIn) {
  TForm1* form = Create();
  struct Case {
    std::vector<std::string> raw;
    std::vector<std::string> shown;
  };
  // The byte E9 followed by a space is not valid UTF-8, so the first song is read one byte to a
  // character. C3 A9 is valid UTF-8 and becomes a single é, not two characters. The second case
  // also shows that the first song's encoding does not stick. The two closing spaces stay.
  const Case cases[] = {
      {{"caf\xe9 cr\xe8me  ", "na\xefve  "}, {"caf\u00e9 cr\u00e8me  ", "na\u00efve  "}},
      {{"caf\xc3\xa9  "}, {"caf\u00e9  "}},
  };
  for (const Case& c : cases) {
    Window.ListBox1->Clear();
    for (const std::string& line : c.raw) Window.ListBox1->Add(line);
    Window.ListBox1->EndUpdate();
    ASSERT_EQ(form->ListBox1->count(), static_cast<int>(c.shown.size()));
    for (std::size_t row = 0; row < c.shown.size(); ++row) {
      EXPECT_EQ(form->ListBox1->item(static_cast<int>(row))->text().toStdString(), c.shown[row]);
    }
  }
  Window.ListBox1->Clear();
  EXPECT_EQ(form->ListBox1->count(), 0);
}

// A window under test reaches neither the synthesizer, nor the sound server, nor the user's
// choice of device: it plays on the device it was built with.
TEST_F(WindowTest, AWindowPlaysOnTheDeviceItIsBuiltWith) {
  const testing::Bytes song =
      testing::Smf(0, 96, {testing::Track().NoteOn(0, 0, 60).NoteOff(96, 0, 60).End()});
  tree_.File("start/song.mid", std::string(song.begin(), song.end()));
  TForm1* form = Create();
  // Play takes the file selected in the list, so the selection comes before the click.
  form->FileListBox1->SetItemIndex(0);
  // The buttons are areas inside one widget, so the click goes to the player at the middle of its
  // play area.
  QTest::mouseClick(form->MediaPlayer1, Qt::LeftButton, {},
                    form->MediaPlayer1->ButtonRect(btPlay).center());
  EXPECT_EQ(form->MediaPlayer1->Mode(), mpPlaying);
  EXPECT_EQ(device_->loads, 1);
  EXPECT_TRUE(device_->playing);
  EXPECT_TRUE(boxes_.Shown().empty());
}

// Follows a song from its bytes to the controls. It uses channels 0 and 9, which are captioned 01
// and 10 and fill the first two rows: rows are packed, so channel 9 lands in Panel6 and Panel7
// stays empty.
TEST_F(WindowTest, ALoadedSongFillsTheTextTheIndicatorAndTheRows) {
  using namespace testing;
  const Bytes song = Smf(0, 96,
                         {Track()
                              .Text(0, "Caf\xe9 song")
                              .Program(0, 0, 0)
                              .Program(0, 9, 0)
                              .NoteOn(0, 0, 60)
                              .NoteOn(0, 9, 36)
                              .NoteOff(96, 0, 60)
                              .NoteOff(0, 9, 36)
                              .End()});
  const std::string path = tree_.File("start/song.mid", std::string(song.begin(), song.end()));
  TForm1* form = Create();
  ASSERT_TRUE(LoadSong(path.c_str()));
  ASSERT_EQ(form->ListBox1->count(), 1);
  // The Latin-1 byte arrives as é, and the row ends in two spaces that the song's text does not
  // have.
  EXPECT_EQ(form->ListBox1->item(0)->text().toStdString(), "Caf\u00e9 song  ");
  EXPECT_EQ(form->Panel21->text().toStdString(), StandardCaption(kStandardGm));
  EXPECT_EQ(form->Panel5->text().toStdString(), "01. Grand Piano");
  EXPECT_EQ(form->Panel6->text().toStdString(), "10. Std.Drum");
  EXPECT_TRUE(form->Panel7->text().isEmpty());
  // The rows' pictures: Grand Piano (56) and the standard kit (73), unscaled at the top-left.
  for (auto [image, index] : {std::pair{form->Image1, 56}, {form->Image2, 73}}) {
    const QPixmap shown = image->pixmap();
    ASSERT_FALSE(shown.isNull());
    // The picture is 35 pixels high and its control 33, so any fitting to the control would change
    // this size.
    EXPECT_EQ(shown.deviceIndependentSize(), QSizeF(35, 35));
    // Both sides are brought to one pixel format and one device pixel ratio, so only the picture
    // itself can make them differ.
    EXPECT_EQ(
        shown.toImage().convertToFormat(QImage::Format_RGB32),
        ImageList1.Picture(index, shown.devicePixelRatio()).convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(image->alignment() & Qt::AlignTop);
    EXPECT_TRUE(image->alignment() & Qt::AlignLeft);
  }
  EXPECT_TRUE(form->Image3->pixmap().isNull());

  // A file that cannot be read leaves nothing of the song before.
  ASSERT_FALSE(LoadSong(tree_.Path("start/missing.mid").c_str()));
  EXPECT_EQ(form->ListBox1->count(), 0);
  EXPECT_TRUE(form->Panel5->text().isEmpty());
  EXPECT_TRUE(form->Image1->pixmap().isNull());
}

}  // namespace
}  // namespace tessivo
