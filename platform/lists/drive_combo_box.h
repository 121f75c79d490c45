#pragma once
// The drive selector: lists the drives (see drives.h) and tells when another one is chosen.

#include <QComboBox>
#include <functional>
#include <string>

namespace tessivo {

class TDriveComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TDriveComboBox(QWidget* parent = nullptr);

  // The selected drive's root, or empty when none is selected.
  const std::string& Drive() const { return drive_; }
  // Its letter, or 0.
  char DriveLetter() const;

  // Selects a drive; when it is not the one shown, or none was, OnChange runs.
  void SetDrive(const std::string& root);
  // Selects the drive of a letter: the one shown when it has that letter, otherwise the first
  // that has it; a letter no drive has changes nothing.
  void SetDrive(char letter);

  // Raised after the selected drive changes; an exception it throws leaves SetDrive.
  std::function<void()> OnChange;

 protected:
  void showPopup() override;

 private:
  void FillItems();
  void ShowDrive();
  void UserPicked(int index);

  std::string drive_;
};

}  // namespace tessivo
