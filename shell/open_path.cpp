// Songs and folders that come to the window from outside its lists (the command line, a drop),
// and the ways to play the selected file beside the Play button (Enter, a double-click).
#include <QFile>
#include <filesystem>

#include "folders.h"
#include "form1.h"
#include "handle_exception.h"
#include "song_drop.h"
#include "song_path.h"
#include "window_keys.h"

namespace tessivo {

std::string TForm1::SongMask() const {
  return QFile::encodeName(FileListBox1->mask()).toStdString();
}

void TForm1::OpenPath(const std::string& path) {
  const std::string target = AbsolutePath(path);
  if (CheckSongPath(target, SongMask()) == SongPathKind::kFolder) {
    ShowFolder(target);
    return;
  }
  ShowFolder(std::filesystem::path(target).parent_path().string());
  FileListBox1->SetFileName(target);
  MediaPlayer1->Click(btPlay);
}

// The folder list moves to the folder and takes the file list along; the drive selector then
// shows the folder's drive. A folder listed already is read again, for the songs that have
// come since (a running window is handed files long after it read its folder).
void TForm1::ShowFolder(const std::string& folder) {
  const std::string listed = FileListBox1->Directory();
  DirectoryListBox1->SetDirectory(folder);
  DriveComboBox1->SetDrive(DirectoryListBox1->Drive());
  FileListBox1->SetDirectory(DirectoryListBox1->Directory());
  if (FileListBox1->Directory() == listed) FileListBox1->Update();
}

void TForm1::PlaySelectedFile() {
  if (FileListBox1->ItemIndex() >= 0) MediaPlayer1->Click(btPlay);
}

void TForm1::ConnectInput() {
  keys_ = std::make_unique<WindowKeys>(this);
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
    keys_->Add({key, FileListBox1, false, [this] { PlaySelectedFile(); }});
  }
  connect(FileListBox1, &TListBox::itemDoubleClicked, this,
          [this] { RunHandler([this] { PlaySelectedFile(); }); });
  drop_ = std::make_unique<SongDrop>(
      this, [this](const std::string& path) { return MaySongPath(path, SongMask()); },
      [this](const std::string& path) { OpenPath(path); });
  // The file list is where a user starts: arrows pick a song, Enter plays it.
  FileListBox1->setFocus(Qt::OtherFocusReason);
}

}  // namespace tessivo
