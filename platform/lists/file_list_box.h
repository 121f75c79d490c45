#pragma once
// The file list: the files of one folder that match the mask, sorted; one may be selected.

#include <QPointer>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "background_read.h"
#include "folder_watch.h"
#include "list_box.h"

namespace tessivo {

// The list's error for a file that does not exist: "Invalid file name - <path>".
class InvalidFileName : public std::runtime_error {
 public:
  explicit InvalidFileName(std::string_view path);
};

// A folder whose entries fit in one slice is listed at once; a bigger one is read on the list's
// own thread while the window goes on, and the list is complete once its lines are in.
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
  // does not exist throws InvalidFileName, at once even while the folder is read. While it is,
  // the file is selected once it is listed, and FileName answers it meanwhile.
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
  // The index of the file listed at `path`, or -1 when it is not listed.
  int ItemIndexOf(const std::string& path) const;

  QString mask() const { return mask_; }
  // The files are read for the new mask when the list is next looked at; nothing is selected.
  void setMask(const QString& mask);

  // False while the folder's files are being read on the list's thread: the lines are then
  // those shown before (a folder read again) or none (another folder).
  bool IsComplete() const;
  // Runs `action` now when the list is complete, else once it is (actions in the order given),
  // unless `context` has gone by then.
  void WhenComplete(QObject* context, std::function<void()> action);

 signals:
  // A folder read on the list's thread is in, the file to select selected.
  void Completed();

 private:
  void ApplyPath(std::string_view path, bool select_file);
  // Lists another folder; the caller watches it once done with it (watch_.Watch).
  void MoveTo(const std::string& folder);
  enum class Fill {
    kOtherFolder,  // nothing selected after, but a pending file
    kAgain,        // the selected file stays selected
    kFollow,       // and the list stays scrolled where it was
  };
  // Reads the folder's files, at once or on the list's thread.
  void FillItems(Fill fill);
  // The lines when the folder fits in one slice; otherwise none, and the rest of the folder
  // is left to the list's thread.
  std::optional<std::vector<ListItem>> ListNowOrLater(Fill fill);
  void TakeLines(std::vector<ListItem> lines, Fill fill);
  // Lets lines go on the list's thread.
  void DropLines(std::vector<ListItem> lines);
  // What waits for the folder read on the list's thread.
  void Complete();
  void FillWhenLookedAt();
  // The row of a file listed, found in the sorted lines; -1 when it is not listed.
  int IndexOf(const std::string& name) const;
  // A change in the folder listed, told by its watch (file_list_box_follow.cpp).
  void FollowFolder();

  std::string directory_;
  QString mask_ = QStringLiteral("*");
  // The name of a file to select once the folder being read is in.
  std::optional<std::string> pending_name_;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting_;
  FolderWatch watch_{[this] { FollowFolder(); }};
  BackgroundRead reading_;
};

}  // namespace tessivo
