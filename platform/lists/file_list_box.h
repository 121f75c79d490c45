#pragma once
// The file list: the files of one folder that match the mask, sorted; one may be selected.

#include <QString>
#include <stdexcept>
#include <string>
#include <string_view>

#include "folder_watch.h"
#include "list_box.h"

namespace tessivo {

// The list's error for a file that does not exist: "Invalid file name - <path>".
class InvalidFileName : public std::runtime_error {
 public:
  explicit InvalidFileName(std::string_view path);
};

class TFileListBox : public TListBox {
  Q_OBJECT
  Q_PROPERTY(QString mask READ mask WRITE setMask)

 public:
  // Lists the working directory, with the mask "*" until it is given another.
  explicit TFileListBox(QWidget* parent = nullptr);

  // The folder listed, a full path.
  const std::string& Directory() const { return directory_; }
  // Moves to the path's folder, into the path itself when it is a folder; the entries are
  // read again only when the folder changes. An empty path, or the full path of the file
  // already selected, changes nothing. A folder that cannot be entered throws std::system_error.
  void SetDirectory(std::string_view path);

  // The selected file's full path, or empty when none is selected.
  std::string FileName() const;
  // As SetDirectory; when the path's last part is a file, that file is selected. A file that
  // does not exist throws InvalidFileName.
  void SetFileName(std::string_view path);

  // The drive of the folder listed, and its letter.
  std::string Drive() const;
  char DriveLetter() const;
  // Moves to a drive's current folder when it is not the drive listed.
  void SetDrive(const std::string& root);
  // A letter that is not the listed drive's moves to the first drive with it; a letter no
  // drive has changes nothing.
  void SetDrive(char letter);

  // Reads the folder's files again at once; the list also follows its folder by itself, a
  // little after each change. The selected file stays selected while it is there.
  void Update();

  // The selected index, -1 for none; setting it out of range selects none.
  int ItemIndex() const;
  void SetItemIndex(int index);
  // Items.Count: the number of files listed.
  int ItemsCount() const { return count(); }
  // The full path of the file listed at `index`, or empty.
  std::string ItemPath(int index) const;

  QString mask() const { return mask_; }
  // The files are read for the new mask when the list is next looked at; nothing is selected.
  void setMask(const QString& mask);

 private:
  void ApplyPath(std::string_view path, bool select_file);
  void MoveTo(const std::string& folder);
  void FillItems();
  void FillWhenLookedAt();
  // The row of a file listed, found in the sorted lines; -1 when it is not listed.
  int IndexOf(const std::string& name) const;
  // A change in the folder listed, told by its watch (file_list_box_follow.cpp).
  void FollowFolder();

  std::string directory_;
  QString mask_ = QStringLiteral("*");
  FolderWatch watch_{[this] { FollowFolder(); }};
};

}  // namespace tessivo
