#include "file_list_box.h"

#include <QFile>
#include <filesystem>

#include "drives.h"
#include "folders.h"

namespace tessivo {
namespace {

constexpr int kNameRole = Qt::UserRole;

}  // namespace

InvalidFileName::InvalidFileName(std::string_view path)
    : std::runtime_error("Invalid file name - " + std::string(path)) {}

TFileListBox::TFileListBox(QWidget* parent) : TListBox(parent) {
  directory_ = CurrentDirectory();
  FillItems();
  watch_.Watch(directory_);
}

void TFileListBox::SetDirectory(std::string_view path) {
  ApplyPath(path, false);
}

void TFileListBox::SetFileName(std::string_view path) {
  ApplyPath(path, true);
}

std::string TFileListBox::FileName() const {
  const QListWidgetItem* item = currentItem();
  if (item == nullptr || !item->isSelected()) return {};
  return JoinPath(directory_, item->data(kNameRole).toByteArray().toStdString());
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
  const QListWidgetItem* listed = item(index);
  if (listed == nullptr) return {};
  return JoinPath(directory_, listed->data(kNameRole).toByteArray().toStdString());
}

int TFileListBox::ItemIndex() const {
  const QListWidgetItem* item = currentItem();
  return item != nullptr && item->isSelected() ? currentRow() : -1;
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
  FillItems();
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

void TFileListBox::FillItems() {
  clear();
  if (directory_.empty()) return;
  const std::string mask = QFile::encodeName(mask_).toStdString();
  for (const std::string& name : ListFiles(directory_, mask)) {
    auto* item = new QListWidgetItem(QFile::decodeName(QByteArray::fromStdString(name)), this);
    item->setData(kNameRole, QByteArray::fromStdString(name));
  }
  SetItemIndex(-1);
}

void TFileListBox::Update() {
  const int selected = ItemIndex();
  const QByteArray name =
      selected >= 0 ? item(selected)->data(kNameRole).toByteArray() : QByteArray();
  FillItems();
  if (!name.isEmpty()) SetItemIndex(IndexOf(name.toStdString()));
}

int TFileListBox::IndexOf(const std::string& name) const {
  const QByteArray wanted = QByteArray::fromStdString(name);
  for (int row = 0; row < count(); ++row) {
    if (item(row)->data(kNameRole).toByteArray() == wanted) return row;
  }
  return -1;
}

}  // namespace tessivo
