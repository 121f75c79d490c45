// Songs and folders handed to the window from outside its lists (the command line, a drop),
// Enter and the double-click on the file list, and where the keyboard focus starts.
#include <sys/stat.h>

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "form_fixture.h"
#include "playback_loop.h"
#include "riff_builder.h"
#include "song_state.h"
#include "virtual_device.h"

namespace tessivo {
namespace {

using testing::Bytes;

// Goes by length rather than by a closing zero, so the zero bytes of a binary song reach the file
// whole.
std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A song of `seconds` at the default tempo, one note long.
Bytes SongOf(int seconds) {
  // The default MIDI tempo is 120 quarter notes a minute, two a second; at 480 ticks to the
  // quarter that makes 960 ticks a second. SongOf(3) ends its note at tick 2880, which the tests
  // read back as 3000 ms.
  return testing::Smf(0, 480,
                      {testing::Track()
                           .Program(0, 0, 0)
                           .NoteOn(0, 0, 60)
                           .NoteOff(static_cast<std::uint32_t>(960 * seconds), 0, 60)
                           .End()});
}

// Keeps the order of the rows, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> Names(const TFileListBox* list) {
  std::vector<std::string> names;
  for (int row = 0; row < list->count(); ++row)
    names.push_back(list->item(row)->text().toStdString());
  return names;
}

// The lists as a user sees them, and what plays.
struct Shown {
  // One snapshot compared as a whole: a test that names the one thing that should change also
  // proves that the other fields did not. The folder of each list is held separately, because the
  // two lists must move together.
  std::string folders;
  std::string files;
  std::string drive;
  std::string selected;
  TMPModes mode;
  // The player's file, which may differ from the selected one: showing another folder clears the
  // selection while the song plays on.
  std::string playing;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Shown;
// without it a failed comparison would print raw bytes.
void PrintTo(const Shown& shown, std::ostream* out) {
  *out << "{folders " << shown.folders << ", files " << shown.files << ", drive " << shown.drive
       << ", selected " << shown.selected << ", mode " << shown.mode << ", playing "
       << shown.playing << "}";
}

// The constructor lays out the files before a window exists. A test then calls Start, acts through
// Open or sends events, and compares WhatIsShown with what it expects. The songs stand apart from
// the start folder, so opening one has to move both lists.
class WindowInput : public testing::FormTest {
 protected:
  WindowInput() {
    tree_.File("start/here.mid", Text(SongOf(2)));
    for (const char* name : {"a.mid", "b.MIDI", "c.kar"})
      tree_.File(std::string("songs/") + name, Text(SongOf(3)));
    // One second longer than the other songs, so its length shows that the song inside the RIFF
    // wrapper was read and not one opened earlier.
    tree_.File("songs/d.rmi", Text(testing::Rmid(SongOf(4))));
    tree_.File("songs/notes.txt", Text(SongOf(1)));  // a song, by a name the list does not take
    // Right by name and wrong by content: the list shows it, and only opening it finds out.
    tree_.File("songs/broken.mid", "not a song at all");
    // A well-formed RIFF file of the right form type that holds a LIST chunk and no song data.
    tree_.File("songs/empty.rmi",
               Text(testing::RiffForm("RMID", {testing::RiffChunk("LIST", {'I', 'N', 'F', 'O'})})));
    // A playable song with a good extension; the leading dot alone keeps it out of the list.
    tree_.File("songs/.hidden.mid", Text(SongOf(1)));
    tree_.Folder("songs/inner");
    songs_ = tree_.Path("songs");
  }

  // Comes first in each test, since Open and WhatIsShown work on form_. Files that the window
  // should find while it is built have to be written earlier.
  TForm1* Start() {
    TForm1* form = Create();
    form->Timer1->stop();  // nothing here waits for a tick
    return form;
  }

  // Opens a path as the program does with its command line: shown errors go to a message box.
  void Open(const std::string& path) {
    RunHandler([&] { form_->OpenPath(path); });
    // Delivers what was posted while the path was opened, so that the checks that follow see the
    // settled window.
    QCoreApplication::sendPostedEvents();
  }

  // The values are matched to the fields of Shown by position. Five of the six are strings, so two
  // swapped ones would still compile.
  Shown WhatIsShown() const {
    return {form_->DirectoryListBox1->Directory(), form_->FileListBox1->Directory(),
            form_->DriveComboBox1->Drive(),        form_->FileListBox1->FileName(),
            form_->MediaPlayer1->Mode(),           form_->MediaPlayer1->FileName()};
  }

  std::string songs_;
};

// Names alone decide here: broken.mid and empty.rmi are listed, notes.txt is not, although it
// holds a song. The extensions are mixed in one order, not grouped, and b.MIDI stands before
// broken.mid because the dot sorts before the letter r.
TEST_F(WindowInput, TheFileListShowsEveryKindOfMidiFileSortedAsOne) {
  Start();
  form_->FileListBox1->SetDirectory(songs_);
  EXPECT_EQ(Names(form_->FileListBox1), (std::vector<std::string>{"a.mid", "b.MIDI", "broken.mid",
                                                                  "c.kar", "d.rmi", "empty.rmi"}));
}

// One window opens the four songs in turn, so from the second on each has to replace a song that
// is already playing.
TEST_F(WindowInput, ASongFileShowsItsFolderIsSelectedAndPlaysAsAPressOfPlay) {
  const struct {
    const char* name;
    std::int64_t length_ms;
  } songs[] = {{"a.mid", 3000}, {"b.MIDI", 3000}, {"c.kar", 3000}, {"d.rmi", 4000}};
  Start();
  for (const auto& song : songs) {
    SCOPED_TRACE(song.name);
    const std::string path = songs_ + "/" + song.name;
    Open(path);
    EXPECT_EQ(WhatIsShown(), (Shown{songs_, songs_, DriveOf(songs_), path, mpPlaying, path}));
    // The panel shows the path followed by two spaces, which belong to the expected text.
    EXPECT_EQ(form_->Panel1->text().toStdString(), path + "  ");
    EXPECT_EQ(Song.SongLengthMs, song.length_ms);  // the window's analysis of that very song
    // The device counts in microseconds: the 4000 ms of d.rmi must arrive there as 4000000.
    EXPECT_EQ(device_->song->length_micros, song.length_ms * 1000);
    EXPECT_TRUE(device_->playing);
    EXPECT_TRUE(AutoAdvanceArmed);
  }
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.Shown().front().text;
}

TEST_F(WindowInput, ASongAddedToTheListedFolderSinceItWasReadIsFoundAndPlays) {
  Start();
  Open(songs_ + "/a.mid");
  // Written after the folder was listed for a.mid, so the rows on show do not hold it until the
  // folder is read again.
  tree_.File("songs/e.mid", Text(SongOf(5)));
  Open(songs_ + "/e.mid");
  EXPECT_EQ(WhatIsShown(), (Shown{songs_, songs_, DriveOf(songs_), songs_ + "/e.mid", mpPlaying,
                                  songs_ + "/e.mid"}));
  // The folder itself lists what it holds now, and the song that plays stays selected.
  tree_.File("songs/f.mid", Text(SongOf(5)));
  // Opening the folder that is already listed reads it again but keeps the selection, whereas a
  // folder shown for the first time comes up with nothing selected.
  Open(songs_);
  EXPECT_EQ(Names(form_->FileListBox1),
            (std::vector<std::string>{"a.mid", "b.MIDI", "broken.mid", "c.kar", "d.rmi", "e.mid",
                                      "empty.rmi", "f.mid"}));
  EXPECT_EQ(WhatIsShown(), (Shown{songs_, songs_, DriveOf(songs_), songs_ + "/e.mid", mpPlaying,
                                  songs_ + "/e.mid"}));
  EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.Shown().front().text;
}

// The three spellings are a plain path, one with a closing slash and one that goes through "..".
// Both lists must report the tidy form, without the slash or the detour.
TEST_F(WindowInput, AFolderIsShownAndNothingPlays) {
  Start();
  for (const std::string& folder : {songs_, songs_ + "/inner/", tree_.Path("start/../songs")}) {
    SCOPED_TRACE(folder);
    Open(folder);
    // Only the second path ends in a slash, and it is the one that leads to inner; the other two
    // must both come out as songs_.
    EXPECT_EQ(WhatIsShown(), (Shown{songs_ + (folder.ends_with("/") ? "/inner" : ""),
                                    songs_ + (folder.ends_with("/") ? "/inner" : ""),
                                    DriveOf(songs_), "", mpNotReady, ""}));
  }
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(WindowInput, WhatIsNeitherAFolderNorAMidiFileIsNamedInAMessageAndNothingMoves) {
  // Opening a FIFO for reading normally waits until something opens it for writing, which nothing
  // does here. Its name ends in .mid, so the name check alone would let it through.
  ASSERT_EQ(::mkfifo(tree_.Path("songs/pipe.mid").c_str(), 0600), 0);  // must not hang the window
  const struct {
    std::string path;
    std::string why;
  } refused[] = {
      {songs_ + "/missing.mid", "there is no such file or folder"},
      {tree_.Path("nowhere/at/all"), "there is no such file or folder"},
      {songs_ + "/notes.txt", "it is not a MIDI file"},
      {songs_ + "/broken.mid", "it is not a MIDI file"},
      {songs_ + "/empty.rmi", "it is not a MIDI file"},
      {songs_ + "/pipe.mid", "it is not a MIDI file"},
      {songs_ + "/.hidden.mid", "the file list shows no hidden files"},
  };
  Start();
  // Selects here.mid in the start folder, so that a refused path which cleared the selection would
  // show up in the comparison.
  form_->FileListBox1->SetItemIndex(0);
  const Shown before = WhatIsShown();
  for (const auto& path : refused) {
    SCOPED_TRACE(path.path);
    Open(path.path);
    // Fatal on purpose: back() below needs at least one box.
    ASSERT_FALSE(boxes_.Shown().empty());
    EXPECT_EQ(boxes_.Shown().back().text, "Cannot open \"" + path.path + "\": " + path.why + ".");
    EXPECT_EQ(boxes_.Shown().back().caption, "Tessivo");
    EXPECT_EQ(WhatIsShown(), before);
  }
  // One message for each refused path, so none is reported twice.
  EXPECT_EQ(boxes_.Shown().size(), std::size(refused));
  EXPECT_EQ(device_->loads, 0);
}

TEST_F(WindowInput, TheSettingsFileStaysInTheStartFolder) {
  Start();
  Open(songs_ + "/a.mid");
  form_->close();
  // The length takes in the folder plus the six characters of "/a.mid" and leaves out whatever
  // follows the path in the record. The file is read after the window has closed.
  EXPECT_EQ(testing::ReadBytes(start_ + "/kelv.cfg").substr(5120, songs_.size() + 6),
            songs_ + "/a.mid");
  EXPECT_FALSE(std::filesystem::exists(songs_ + "/kelv.cfg"));
}

// Adds what keys and clicks need: an active window, without which no control holds the keyboard
// focus, and the songs folder listed with nothing selected or playing. A fatal failure in SetUp
// keeps the test body from running.
class WindowKeysAndClicks : public WindowInput {
 protected:
  void SetUp() override {
    Start();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
    Open(songs_);
    // Counted after the folder was opened, so that the tests judge only the messages their own
    // input causes.
    boxes_seen_ = boxes_.Shown().size();
  }

  // Returns once posted events are delivered, so an action that the key only queued has run before
  // the caller checks it.
  void Key(QWidget* control, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    control->setFocus();
    QTest::keyClick(control, key, modifiers);
    QCoreApplication::sendPostedEvents();
  }

  // As a window system delivers one: the second press comes as a double-click.
  static void DoubleClick(QWidget* widget, QPoint at) {
    // The point is in the coordinates of the given widget. For a list that is its viewport, which
    // receives the mouse and to which item rectangles relate.
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    QCoreApplication::sendPostedEvents();
  }

  std::size_t boxes_seen_ = 0;
};

// SetUp activates the window and opens a folder but gives no control the focus, so the answer is
// the window's own choice.
TEST_F(WindowKeysAndClicks, TheFileListHasTheFocusFromTheStart) {
  EXPECT_EQ(QApplication::focusWidget(), form_->FileListBox1);
}

TEST_F(WindowKeysAndClicks, EnterOnTheFileListPlaysTheSelectedFileAsPlayDoes) {
  TFileListBox* list = form_->FileListBox1;
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } enters[] = {{Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}};
  int row = 0;
  for (const auto& enter : enters) {
    list->SetItemIndex(row);
    Key(list, enter.key, enter.modifiers);
    EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying) << enter.key;
    EXPECT_EQ(form_->MediaPlayer1->FileName(), list->FileName()) << enter.key;
    EXPECT_EQ(form_->Panel1->text().toStdString(), list->FileName() + "  ");
    // Goes from row 0, a.mid, to row 3, c.kar, stepping over broken.mid in row 2, which would
    // bring up a message instead of playing.
    row += 3;
  }
  // One load for each key press: a press handled by both the list and the window would count
  // twice.
  EXPECT_EQ(device_->loads, 2);
  EXPECT_EQ(boxes_.Shown().size(), boxes_seen_);
}

TEST_F(WindowKeysAndClicks, EnterWithNoFileSelectedDoesNothing) {
  form_->FileListBox1->SetItemIndex(-1);
  Key(form_->FileListBox1, Qt::Key_Return);
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpNotReady);
  EXPECT_EQ(boxes_.Shown().size(), boxes_seen_);
}

// The window acts on Enter in the file list, and this guards the keys it must leave alone. Moving
// through six files ends at row 5 with End and at row 0 with Home, and selecting a file does not
// start it.
TEST_F(WindowKeysAndClicks, TheListsKeepTheirOwnKeys) {
  TFileListBox* list = form_->FileListBox1;
  list->SetItemIndex(0);
  Key(list, Qt::Key_Down);
  EXPECT_EQ(list->ItemIndex(), 1);
  Key(list, Qt::Key_End);
  EXPECT_EQ(list->ItemIndex(), list->ItemsCount() - 1);
  Key(list, Qt::Key_Home);
  EXPECT_EQ(list->ItemIndex(), 0);
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpNotReady);

  // Enter in the folder list still opens the folder, and plays nothing.
  TDirectoryListBox* folders = form_->DirectoryListBox1;
  const QList<const ListItem*> inner = folders->findItems("inner", Qt::MatchEndsWith);
  // Exactly one row may match, as front() below is taken for the folder inner.
  ASSERT_EQ(inner.size(), 1);
  folders->setCurrentItem(inner.front());
  Key(folders, Qt::Key_Return);
  EXPECT_EQ(folders->Directory(), songs_ + "/inner");
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpNotReady);
}

TEST_F(WindowKeysAndClicks, ADoubleClickOnAFilePlaysIt) {
  TFileListBox* list = form_->FileListBox1;
  const QRect item = list->visualItemRect(list->item(1));
  DoubleClick(list->viewport(), item.center());
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
  EXPECT_EQ(form_->MediaPlayer1->FileName(), songs_ + "/b.MIDI");

  // Below the last file there is nothing to play.
  form_->MediaPlayer1->Stop();
  list->SetItemIndex(-1);
  DoubleClick(list->viewport(), QPoint(5, list->viewport()->height() - 3));
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpStopped);
  // Still the single load of b.MIDI.
  EXPECT_EQ(device_->loads, 1);
}

class Drops : public WindowInput {
 protected:
  void SetUp() override { Start(); }

  // Keeps the order of the paths, which matters because the window goes by the first. The caller
  // owns the data and must keep it alive until Drag returns.
  static std::unique_ptr<QMimeData> Files(const std::vector<std::string>& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& path : paths)
      urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    data->setUrls(urls);
    return data;
  }

  // Whether the window takes what a drag brings over it, as the cursor shows; the drag then
  // leaves or, with `drop`, is dropped.
  bool Drag(const QMimeData* data, bool drop = false) {
    // geometry() is relative to the parent, which suits events sent to the form rather than to the
    // list.
    const QPoint over_the_file_list = form_->FileListBox1->geometry().center();
    QDragEnterEvent enter(over_the_file_list, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(form_, &enter);
    QDragMoveEvent move(over_the_file_list, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(form_, &move);
    // A window system asks again with each move, so the two answers have to agree or the cursor
    // would change under way.
    EXPECT_EQ(enter.isAccepted(), move.isAccepted());
    if (!drop) {
      QDragLeaveEvent leave;
      QApplication::sendEvent(form_, &leave);
      return enter.isAccepted();
    }
    // Sent even when the drag was refused, so the window must turn the data down at the drop as
    // well; the text file dropped further below relies on this.
    QDropEvent dropped(QPointF(over_the_file_list), Qt::CopyAction, data, Qt::LeftButton, {});
    const Shown before = WhatIsShown();
    QApplication::sendEvent(form_, &dropped);
    // What was dropped is opened once the drag is over, not inside it.
    EXPECT_EQ(WhatIsShown(), before);
    // Runs the opening that the drop put off, and the next call delivers what the opening posted
    // in turn. Both happen while the caller's data still exists.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    // Tells whether the drag was taken, not whether the file could be opened: broken.mid gives
    // true and then a message.
    return enter.isAccepted();
  }
  bool Drop(const QMimeData* data) { return Drag(data, true); }
};

// The answer during a drag rests on the first local path: its name and whether it exists. The
// plain text names a real song but carries no URL, and the web address carries a URL that is no
// local file.
TEST_F(Drops, ASongFolderOrTheFirstOfSeveralIsTakenAndAnythingElseRefused) {
  auto text = std::make_unique<QMimeData>();
  text->setText(QString::fromStdString(songs_ + "/a.mid"));
  auto web = std::make_unique<QMimeData>();
  web->setUrls({QUrl("https://example.org/a.mid")});
  const struct {
    const char* name;
    std::unique_ptr<QMimeData> data;
    bool taken;
  } cases[] = {
      {"a song", Files({songs_ + "/a.mid"}), true},
      {"a RIFF MIDI file", Files({songs_ + "/d.rmi"}), true},
      {"a folder", Files({songs_}), true},
      {"a song, then a text", Files({songs_ + "/c.kar", songs_ + "/notes.txt"}), true},
      {"a text, then a song", Files({songs_ + "/notes.txt", songs_ + "/a.mid"}), false},
      {"a text", Files({songs_ + "/notes.txt"}), false},
      {"a hidden song", Files({songs_ + "/.hidden.mid"}), false},
      {"a file that is not there", Files({songs_ + "/gone.mid"}), false},
      {"a path as text", std::move(text), false},
      {"a song on the web", std::move(web), false},
      {"nothing", std::make_unique<QMimeData>(), false},
  };
  // No case is dropped, so nothing is opened and one window serves them all.
  for (const auto& c : cases) EXPECT_EQ(Drag(c.data.get()), c.taken) << c.name;
}

TEST_F(Drops, ADroppedSongPlaysAndADroppedFolderIsShown) {
  EXPECT_TRUE(Drop(Files({songs_ + "/c.kar", songs_ + "/a.mid"}).get()));
  EXPECT_EQ(WhatIsShown(), (Shown{songs_, songs_, DriveOf(songs_), songs_ + "/c.kar", mpPlaying,
                                  songs_ + "/c.kar"}));

  // The folder comes up with no file selected while c.kar, from the drop before, keeps playing.
  EXPECT_TRUE(Drop(Files({start_}).get()));
  EXPECT_EQ(WhatIsShown(),
            (Shown{start_, start_, DriveOf(start_), "", mpPlaying, songs_ + "/c.kar"}));
  EXPECT_TRUE(boxes_.Shown().empty());
}

// The name is enough to take the drag; the content is read only after the drop, when refusing can
// no longer show in the cursor and needs a message. The lists stay on the start folder.
TEST_F(Drops, ADroppedFileThatIsNoSongIsNamedInAMessage) {
  EXPECT_TRUE(Drop(Files({songs_ + "/broken.mid"}).get()));
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown().front().text,
            "Cannot open \"" + songs_ + "/broken.mid\": it is not a MIDI file.");
  EXPECT_EQ(form_->FileListBox1->Directory(), start_);
  EXPECT_FALSE(Drop(Files({songs_ + "/notes.txt"}).get()));
  EXPECT_EQ(boxes_.Shown().size(), 1u);
}

TEST_F(Drops, ADropOverAnyControlReachesTheWindow) {
  // Qt hands a drop to the nearest widget that takes drops: no control may take them itself.
  for (const QWidget* child : form_->findChildren<QWidget*>()) {
    EXPECT_FALSE(child->acceptDrops()) << child->objectName().toStdString();
  }
  EXPECT_TRUE(form_->acceptDrops());
}

}  // namespace
}  // namespace tessivo
