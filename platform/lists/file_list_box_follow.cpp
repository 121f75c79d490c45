// The file list following the file system: what the watch of its folder tells it.
#include "file_list_box.h"
#include "folders.h"

namespace tessivo {

// The files read again, the selected file kept while it is there; a folder that has gone is
// left for the nearest one still there.
void TFileListBox::FollowFolder() {
  if (!IsFolder(directory_)) {
    MoveTo(NearestExistingFolder(directory_));
    watch_.Watch(directory_);
    return;
  }
  FillItems(Fill::kFollow);
}

}  // namespace tessivo
