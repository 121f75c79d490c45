#pragma once
// The folder list: the folders from the drive's root down to the current folder, then the
// current folder's subfolders. A folder opens by double-click or Enter.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "background_read.h"
#include "folder_watch.h"
#include "list_box.h"

namespace tessivo {

class TDirectoryListBox : public TListBox {
  Q_OBJECT

 public:
  explicit TDirectoryListBox(QWidget* parent = nullptr);

  // The folder shown, a full path; empty only when the program has no working directory.
  const std::string& Directory() const { return directory_; }
  // Moves to a folder when the path is not empty and differs from the folder shown; the folder
  // becomes the working directory and OnChange runs. A folder that cannot be entered throws
  // std::system_error and changes nothing.
  void SetDirectory(std::string_view path);

  // The drive that holds the folder shown, and its letter.
  std::string Drive() const;
  char DriveLetter() const;
  // Moves to a drive's current folder when it is not the drive shown.
  void SetDrive(const std::string& root);
  // A letter that is not the shown drive's moves to the first drive with it; a letter no
  // drive has changes nothing.
  void SetDrive(char letter);

  // Raised after the folder shown changes; an exception it throws leaves SetDirectory.
  std::function<void()> OnChange;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Reads the folder's subfolders, at once or, for a folder of very many entries, on the
  // list's thread; `keep` keeps the highlighted folder and the scrolling.
  void FillItems(bool keep);
  void ShowLines(const std::vector<std::string>& subfolders, bool keep);
  void OpenItem(const ListItem* item);
  // A change in the folder shown, told by its watch.
  void FollowFolder();

  std::string directory_;
  FolderWatch watch_{[this] { FollowFolder(); }};
  BackgroundRead reading_;
};

}  // namespace tessivo
