/*
 * Offers the drives in a combo box, with each root's bytes kept as item data beside the decoded
 * text. Picks by the user and calls from code both end in SetDrive, which stores the root, shows
 * it and then calls OnChange. ShowDrive must follow each refill, since clearing the items loses
 * the selection.
 */
#include "drive_combo_box.h"

#include <QFile>

#include "drives.h"
#include "folders.h"
#include "handle_exception.h"

namespace tessivo {

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  FillItems();
  drive_ = DriveOf(CurrentDirectory());
  ShowDrive();
  // Qt emits activated only for the user's choices, so setCurrentIndex in ShowDrive does not come
  // back here.
  connect(this, &QComboBox::activated, this, &TDriveComboBox::UserPicked);
}

char TDriveComboBox::DriveLetter() const {
  return tessivo::DriveLetter(drive_);
}

void TDriveComboBox::SetDrive(const std::string& root) {
  // The index is -1 while drive_ is not among the items; setting even the same root then counts as
  // a change.
  const bool changed = root != drive_ || currentIndex() < 0;
  drive_ = root;
  ShowDrive();
  if (changed && OnChange) OnChange();
}

void TDriveComboBox::SetDrive(char letter) {
  if (currentIndex() >= 0 && SameLetter(letter, DriveLetter())) return;
  const std::string root = DriveOfLetter(letter);
  if (!root.empty()) SetDrive(root);
}

void TDriveComboBox::showPopup() {
  // Media may have been plugged in or out since the list was filled.
  RefreshDrives();
  FillItems();
  ShowDrive();
  QComboBox::showPopup();
}

void TDriveComboBox::FillItems() {
  clear();
  for (const std::string& root : Drives()) {
    const QString name = QFile::decodeName(QByteArray::fromStdString(root));
    addItem(name, QByteArray::fromStdString(root));
  }
}

void TDriveComboBox::ShowDrive() {
  const int index = findData(QByteArray::fromStdString(drive_));
  setCurrentIndex(index);
  setToolTip(index >= 0 ? itemText(index) : QString());
}

void TDriveComboBox::UserPicked(int index) {
  const std::string root = itemData(index).toByteArray().toStdString();
  RunHandler([&] { SetDrive(root); });
}

}  // namespace tessivo
