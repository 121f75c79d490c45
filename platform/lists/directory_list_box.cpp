#include "directory_list_box.h"

#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>

#include "drives.h"
#include "folders.h"
#include "handle_exception.h"

namespace tessivo {
namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kIndentPerLevel = 10;  // pixels per level below the drive's root

QString Display(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : TListBox(parent) {
  directory_ = CurrentDirectory();
  if (!directory_.empty()) RememberFolder(directory_);
  FillItems();
  watch_.Watch(directory_);
  connect(this, &QListWidget::itemDoubleClicked, this, &TDirectoryListBox::OpenItem);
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
  FillItems();
  watch_.Watch(directory_);
  if (OnChange) OnChange();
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

void TDirectoryListBox::FillItems() {
  clear();
  if (directory_.empty()) return;
  const QIcon open_icon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed_icon = style()->standardIcon(QStyle::SP_DirClosedIcon);
  auto add = [this](const QIcon& icon, int level, const QString& text, const std::string& path) {
    auto* item = new QListWidgetItem(icon, text, this);
    item->setData(kPathRole, QByteArray::fromStdString(path));
    item->setData(kIndentRole, level * kIndentPerLevel);
    return item;
  };

  // The chain from the drive's root down to the folder shown.
  const std::string root = DriveOf(directory_);
  add(open_icon, 0, Display(root), root);
  int level = 0;
  std::string folder = root;
  for (std::size_t start = root.size(); start < directory_.size();) {
    if (directory_[start] == '/') ++start;
    const std::size_t end = std::min(directory_.find('/', start), directory_.size());
    const std::string_view name = std::string_view(directory_).substr(start, end - start);
    folder = JoinPath(folder, name);
    add(open_icon, ++level, Display(name), folder);
    start = end;
  }
  setCurrentRow(count() - 1);

  for (const std::string& name : ListSubfolders(directory_)) {
    add(closed_icon, level + 1, Display(name), JoinPath(directory_, name));
  }
}

// The folder's entries read again, the highlighted folder kept while it is there; a folder that
// has gone is left for the nearest one still there, as if the user had opened that one.
void TDirectoryListBox::FollowFolder() {
  if (!IsFolder(directory_)) {
    SetDirectory(NearestExistingFolder(directory_));
    return;
  }
  const QListWidgetItem* highlighted = currentItem();
  const QByteArray kept = highlighted ? highlighted->data(kPathRole).toByteArray() : QByteArray();
  const int scrolled = verticalScrollBar()->value();
  FillItems();
  for (int row = 0; row < count(); ++row) {
    if (item(row)->data(kPathRole).toByteArray() == kept) setCurrentRow(row);
  }
  verticalScrollBar()->setValue(scrolled);
}

void TDirectoryListBox::OpenItem(QListWidgetItem* item) {
  if (item == nullptr) return;
  const std::string path = item->data(kPathRole).toByteArray().toStdString();
  RunHandler([&] { SetDirectory(path); });
}

}  // namespace tessivo
