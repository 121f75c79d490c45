#include "file_list_box.h"

#include <QFile>

#include <algorithm>
#include <filesystem>

#include "drives.h"
#include "folders.h"

namespace tessivo {
namespace {

// The lines for the files of `folder` that match `mask`, each shown decoded and standing for
// its name's bytes.
std::vector<ListItem> ListedFiles(const std::string& folder, const QString& mask) {
  std::vector<ListItem> items;
  if (folder.empty()) return items;
  std::vector<std::string> names = ListFiles(folder, QFile::encodeName(mask).toStdString());
  items.reserve(names.size());
  for (std::string& name : names) {
    QString text = QFile::decodeName(
        QByteArray::fromRawData(name.data(), static_cast<qsizetype>(name.size())));
    items.emplace_back(std::move(text), std::move(name));
  }
  return items;
}

}  // namespace

InvalidFileName::InvalidFileName(std::string_view path)
    : std::runtime_error("Invalid file name - " + std::string(path)) {}

TFileListBox::TFileListBox(QWidget* parent) : TListBox(parent) {
  directory_ = CurrentDirectory();
  FillWhenLookedAt();
  watch_.Watch(directory_);
}

void TFileListBox::SetDirectory(std::string_view path) {
  ApplyPath(path, false);
}

void TFileListBox::SetFileName(std::string_view path) {
  ApplyPath(path, true);
}

std::string TFileListBox::FileName() const {
  const int selected = ItemIndex();
  return selected >= 0 ? ItemPath(selected) : std::string();
}

std::string TFileListBox::Drive() const {
  return DriveOf(directory_);
}

char TFileListBox::DriveLetter() const {
  return tessivo::DriveLetter(Drive());
}

void TFileListBox::SetDrive(const std::string& root) {
  if (root.empty() || root == Drive()) return;
  MoveTo(DriveFolder(root));
}

void TFileListBox::SetDrive(char letter) {
  if (SameLetter(letter, DriveLetter())) return;
  const std::string root = DriveOfLetter(letter);
  if (!root.empty()) SetDrive(root);
}

std::string TFileListBox::ItemPath(int index) const {
  const ListItem* listed = item(index);
  if (listed == nullptr) return {};
  return JoinPath(directory_, listed->bytes());
}

int TFileListBox::ItemIndex() const {
  const QModelIndex current = currentIndex();
  return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

void TFileListBox::SetItemIndex(int index) {
  if (index < 0 || index >= count()) {
    setCurrentRow(-1);
    clearSelection();
    return;
  }
  setCurrentRow(index);
}

void TFileListBox::setMask(const QString& mask) {
  mask_ = mask;
  FillWhenLookedAt();
}

void TFileListBox::ApplyPath(std::string_view path, bool select_file) {
  if (path.empty() || path == FileName()) return;
  const std::string target = AbsolutePath(path);
  if (IsFolder(target)) {
    MoveTo(target);
    return;
  }
  const std::filesystem::path parts(target);
  MoveTo(parts.parent_path().string());
  if (!select_file) return;
  if (!Exists(target)) throw InvalidFileName(path);
  // A file that exists but does not match the mask selects nothing.
  SetItemIndex(IndexOf(parts.filename().string()));
}

void TFileListBox::MoveTo(const std::string& folder) {
  if (folder == directory_) return;
  std::string entered = ChangeDirectory(folder);
  RememberFolder(entered);
  // Another name of the folder listed (a link, say) is no change.
  if (entered == directory_) return;
  directory_ = std::move(entered);
  FillItems();
  watch_.Watch(directory_);
}

// The window's description makes the list, then gives it its mask, and the settings may then
// move it to another folder: the files are read once, when the lines are first looked at, for
// the folder and the mask they are for.
void TFileListBox::FillWhenLookedAt() {
  SetItemsWhenLookedAt([folder = directory_, mask = mask_] { return ListedFiles(folder, mask); });
}

void TFileListBox::FillItems() {
  SetItems(ListedFiles(directory_, mask_));
  SetItemIndex(-1);
}

void TFileListBox::Update() {
  const int selected = ItemIndex();
  const std::string name = selected >= 0 ? item(selected)->bytes() : std::string();
  FillItems();
  if (!name.empty()) SetItemIndex(IndexOf(name));
}

int TFileListBox::IndexOf(const std::string& name) const {
  // The lines are in the order ListFiles sorts names in: the first line not listed before
  // the name is the only one that can be it.
  int low = 0, high = count();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (ListedBefore(item(middle)->bytes(), name)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < count() && item(low)->bytes() == name ? low : -1;
}

}  // namespace tessivo
