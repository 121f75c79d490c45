#include "directory_list_box.h"

#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>

#include <memory>
#include <utility>

#include "drives.h"
#include "folder_icons.h"
#include "folders.h"
#include "handle_exception.h"

namespace tessivo {
namespace {

constexpr int kIndentPerLevel = 10;  // pixels per level below the drive's root

QString Display(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : TListBox(parent) {
  directory_ = CurrentDirectory();
  if (!directory_.empty()) RememberFolder(directory_);
  FillItems(false);
  watch_.Watch(directory_);
  connect(this, &TListBox::itemDoubleClicked, this, &TDirectoryListBox::OpenItem);
}

void TDirectoryListBox::SetDirectory(std::string_view path) {
  if (path.empty()) return;
  const std::string target = AbsolutePath(path);
  if (target == directory_) return;
  std::string entered = ChangeDirectory(target);
  RememberFolder(entered);
  // Another name of the folder shown (a link, say) is no change.
  if (entered == directory_) return;
  directory_ = std::move(entered);
  FillItems(false);
  // Watched once the file list is done with the folder too: the system holds a folder while
  // it adds its first watch, a tenth of a second for a million files it knows of.
  try {
    if (OnChange) OnChange();
  } catch (...) {
    watch_.Watch(directory_);
    throw;
  }
  watch_.Watch(directory_);
}

std::string TDirectoryListBox::Drive() const {
  return DriveOf(directory_);
}

char TDirectoryListBox::DriveLetter() const {
  return tessivo::DriveLetter(Drive());
}

void TDirectoryListBox::SetDrive(const std::string& root) {
  if (root.empty() || root == Drive()) return;
  SetDirectory(DriveFolder(root));
}

void TDirectoryListBox::SetDrive(char letter) {
  if (SameLetter(letter, DriveLetter())) return;
  const std::string root = DriveOfLetter(letter);
  if (!root.empty()) SetDrive(root);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OpenItem(currentItem());
    return;
  }
  TListBox::keyPressEvent(event);
}

void TDirectoryListBox::FillItems(bool keep) {
  reading_.Cancel();
  if (directory_.empty()) {
    clear();
    return;
  }
  auto listing = std::make_shared<FolderListing>(directory_, FolderListing::Kind::kFolders);
  if (listing->Read(kEntriesReadAtOnce)) {
    ShowLines(listing->TakeSortedNames(), keep);
    return;
  }
  // A folder of very many entries: the chain at once, its subfolders once they are read.
  if (!keep) ShowLines({}, false);
  reading_.Start([this, listing](std::stop_token stop) -> BackgroundRead::Finish {
    if (!listing->Read(static_cast<std::size_t>(-1), stop)) return nullptr;
    auto names = std::make_shared<std::vector<std::string>>(listing->TakeSortedNames());
    return [this, names] { ShowLines(std::move(*names), true); };
  });
}

void TDirectoryListBox::ShowLines(const std::vector<std::string>& subfolders, bool keep) {
  const ListItem* highlighted = currentItem();
  const std::string kept = keep && highlighted != nullptr ? highlighted->bytes() : std::string();
  const int scrolled = verticalScrollBar()->value();

  const FolderIcons icons = StyleFolderIcons(*this);
  std::vector<ListItem> items;
  auto add = [&items](const QIcon& icon, int level, std::string_view name, std::string path) {
    items.emplace_back(Display(name), std::move(path), level * kIndentPerLevel, icon);
  };

  // The chain from the drive's root down to the folder shown.
  const std::string root = DriveOf(directory_);
  add(icons.open, 0, root, root);
  int level = 0;
  std::string folder = root;
  for (std::size_t start = root.size(); start < directory_.size();) {
    if (directory_[start] == '/') ++start;
    const std::size_t end = std::min(directory_.find('/', start), directory_.size());
    const std::string_view name = std::string_view(directory_).substr(start, end - start);
    folder = JoinPath(folder, name);
    add(icons.open, ++level, name, folder);
    start = end;
  }
  const int shown = static_cast<int>(items.size()) - 1;

  items.reserve(items.size() + subfolders.size());
  for (const std::string& name : subfolders) {
    add(icons.closed, level + 1, name, JoinPath(directory_, name));
  }
  SetItems(std::move(items));
  setCurrentRow(shown);
  if (!keep) return;
  // The highlighted folder kept while it is there.
  for (int row = 0; row < count(); ++row) {
    if (item(row)->bytes() == kept) {
      setCurrentRow(row);
      break;
    }
  }
  verticalScrollBar()->setValue(scrolled);
}

// The folder's entries read again, the highlighted folder kept while it is there; a folder that
// has gone is left for the nearest one still there, as if the user had opened that one.
void TDirectoryListBox::FollowFolder() {
  if (!IsFolder(directory_)) {
    SetDirectory(NearestExistingFolder(directory_));
    return;
  }
  FillItems(true);
}

void TDirectoryListBox::OpenItem(const ListItem* item) {
  if (item == nullptr) return;
  // Copied because SetDirectory refills the list, after which the item may no longer exist.
  const std::string path = item->bytes();
  RunHandler([&] { SetDirectory(path); });
}

}  // namespace tessivo
