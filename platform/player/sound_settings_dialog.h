#pragma once
// "Sound settings…": the built-in synthesizer's SoundFont stack and its reverb, chorus, gain and
// polyphony, for the user to set while songs play. Not modal; every change is applied and kept
// at once through the device choice, which loads a new stack on the synthesizer's thread (the
// song goes on from where it was heard) and sets the effects on the playing synth.

#include <QDialog>
#include <QStringList>

#include <string>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace tessivo {

class DeviceChoice;

class SoundSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // `choice` outlives the dialog.
  SoundSettingsDialog(DeviceChoice& choice, QWidget* parent = nullptr);

  // Puts SoundFont files on top of the stack, in the order given (what the Add button's file
  // dialog chose); one already in the stack moves up there.
  void AddSoundFonts(const QStringList& paths);

  // The stack as the list shows it, top first (for tests).
  std::vector<std::string> ListedStack() const;

 private:
  void Build();
  // The controls as the choice is now: at the start, and whenever it changes elsewhere.
  void Fill();
  void ApplyStack(std::vector<std::string> stack);
  void ApplyEffects();
  void MoveSelected(int step);
  void RemoveSelected();
  void AskForSoundFonts();
  void UpdateButtons();

  DeviceChoice& choice_;
  bool filling_ = false;
  bool listed_default_ = false;  // the list shows the default stack, nothing chosen
  QListWidget* stack_ = nullptr;
  QLabel* stack_note_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* up_ = nullptr;
  QPushButton* down_ = nullptr;
  QPushButton* default_ = nullptr;
  QCheckBox* reverb_ = nullptr;
  QDoubleSpinBox* reverb_level_ = nullptr;
  QCheckBox* chorus_ = nullptr;
  QDoubleSpinBox* chorus_level_ = nullptr;
  QDoubleSpinBox* gain_ = nullptr;
  QSpinBox* polyphony_ = nullptr;
};

}  // namespace tessivo
