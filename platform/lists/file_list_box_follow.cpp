// The file list following the file system: what the watch of its folder tells it.
#include <QScrollBar>

#include <filesystem>

#include "file_list_box.h"
#include "folders.h"

namespace tessivo {

// The files read again, the selected file kept while it is there; a folder that has gone is
// left for the nearest one still there.
void TFileListBox::FollowFolder() {
  if (!IsFolder(directory_)) {
    MoveTo(NearestExistingFolder(directory_));
    return;
  }
  const std::string selected = std::filesystem::path(FileName()).filename().string();
  const int scrolled = verticalScrollBar()->value();
  FillItems();
  if (!selected.empty()) SetItemIndex(IndexOf(selected));
  verticalScrollBar()->setValue(scrolled);
}

}  // namespace tessivo
