#include "file_list_box.h"

#include <QFile>
#include <QScrollBar>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include "drives.h"
#include "folders.h"

namespace tessivo {
namespace {

// The lines for file names, each shown decoded and standing for its name's bytes.
std::vector<ListItem> LinesOf(std::vector<std::string> names) {
  std::vector<ListItem> items;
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
  if (pending_name_) return JoinPath(directory_, *pending_name_);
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
  watch_.Watch(directory_);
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

int TFileListBox::ItemIndexOf(const std::string& path) const {
  const int index = IndexOf(std::filesystem::path(path).filename().string());
  return index >= 0 && ItemPath(index) == path ? index : -1;
}

int TFileListBox::ItemIndex() const {
  const QModelIndex current = currentIndex();
  return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

void TFileListBox::SetItemIndex(int index) {
  pending_name_.reset();  // a selection made wins over one waiting for its file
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
    watch_.Watch(directory_);
    return;
  }
  const std::filesystem::path parts(target);
  MoveTo(parts.parent_path().string());
  const bool exists = !select_file || Exists(target);
  // Watched once the file has been looked up: the system holds a folder while it adds its
  // first watch, a tenth of a second for a million files it knows of.
  watch_.Watch(directory_);
  if (!select_file) return;
  if (!exists) throw InvalidFileName(path);
  if (!IsComplete()) {
    pending_name_ = parts.filename().string();
    return;
  }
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
  FillItems(Fill::kOtherFolder);
}

bool TFileListBox::IsComplete() const {
  count();  // lines left until they are looked at are read now, or started
  return !reading_.Busy();
}

void TFileListBox::WhenComplete(QObject* context, std::function<void()> action) {
  if (IsComplete()) {
    action();
    return;
  }
  waiting_.emplace_back(context, std::move(action));
}

// The window's description makes the list, then gives it its mask, and the settings may then
// move it to another folder: the files are read once, when the lines are first looked at, for
// the folder and the mask they are for.
void TFileListBox::FillWhenLookedAt() {
  reading_.Cancel();
  pending_name_.reset();
  SetItemsWhenLookedAt(
      [this] { return ListNowOrLater(Fill::kOtherFolder).value_or(std::vector<ListItem>()); });
}

void TFileListBox::FillItems(Fill fill) {
  if (fill == Fill::kOtherFolder) pending_name_.reset();
  std::optional<std::vector<ListItem>> lines = ListNowOrLater(fill);
  if (lines) {
    TakeLines(std::move(*lines), fill);
  } else if (fill == Fill::kOtherFolder) {
    DropLines(ReplaceItems({}));  // the lines of another folder are not these
  }
}

std::optional<std::vector<ListItem>> TFileListBox::ListNowOrLater(Fill fill) {
  reading_.Cancel();
  if (directory_.empty()) return std::vector<ListItem>();
  auto listing = std::make_shared<FolderListing>(directory_, FolderListing::Kind::kFiles,
                                                 QFile::encodeName(mask_).toStdString());
  if (listing->Read(kEntriesReadAtOnce)) return LinesOf(listing->TakeSortedNames());
  reading_.Start([this, listing, fill](std::stop_token stop) -> BackgroundRead::Finish {
    if (!listing->Read(static_cast<std::size_t>(-1), stop)) return nullptr;
    auto lines = std::make_shared<std::vector<ListItem>>(LinesOf(listing->TakeSortedNames()));
    return [this, lines, fill] {
      TakeLines(std::move(*lines), fill);
      Complete();
    };
  });
  return std::nullopt;
}

void TFileListBox::TakeLines(std::vector<ListItem> lines, Fill fill) {
  std::string select;
  if (pending_name_) {
    select = *std::exchange(pending_name_, std::nullopt);
  } else if (fill != Fill::kOtherFolder && ItemIndex() >= 0) {
    select = item(ItemIndex())->bytes();
  }
  const int scrolled = verticalScrollBar()->value();
  DropLines(ReplaceItems(std::move(lines)));
  SetItemIndex(select.empty() ? -1 : IndexOf(select));
  if (fill == Fill::kFollow) verticalScrollBar()->setValue(scrolled);
}

void TFileListBox::DropLines(std::vector<ListItem> lines) {
  if (lines.size() <= kEntriesReadAtOnce) return;
  reading_.Later([dropped = std::make_shared<std::vector<ListItem>>(std::move(lines))] {});
}

void TFileListBox::Complete() {
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting =
      std::exchange(waiting_, {});
  emit Completed();
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    if (!IsComplete()) {
      // An action started another read: the rest wait for that one.
      waiting_.insert(waiting_.begin(), std::make_move_iterator(waiting.begin() + i),
                      std::make_move_iterator(waiting.end()));
      return;
    }
    if (waiting[i].first) waiting[i].second();
  }
}

void TFileListBox::Update() {
  FillItems(Fill::kAgain);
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
