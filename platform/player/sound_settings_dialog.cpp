/*
 * Shows the SoundFont stack and the effects held by the device choice, and sends each edit back to
 * it. An edit goes from a control through ApplyStack or ApplyEffects into the choice, and the
 * choice's SoundChosen signal runs Fill, which sets the controls from it again. While Fill runs,
 * filling_ keeps the signals of the controls it sets from coming back as edits. The stack's
 * buttons work on a copy of the list taken by ListedStack, so the list itself changes only in Fill
 * or when a row is dragged.
 */
#include "sound_settings_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "device_choice.h"
#include "local_text.h"
#include "soundfont_search.h"

namespace tessivo {
namespace {

// What the spin boxes step by: a tenth of a level's range is a small audible change.
constexpr double kReverbLevelStep = 0.05;
constexpr double kChorusLevelStep = 0.1;
constexpr double kGainStep = 0.05;
constexpr int kPolyphonyStep = 16;
// Two decimals, as steps of 0.05 need: with one, 0.35 could not be held.
constexpr int kLevelDecimals = 2;
// Wide enough for a SoundFont's name and most of its folder.
constexpr int kListWidthChars = 56;

QDoubleSpinBox* LevelBox(double low, double high, double step, QWidget* parent) {
  auto* box = new QDoubleSpinBox(parent);
  box->setRange(low, high);
  box->setSingleStep(step);
  box->setDecimals(kLevelDecimals);
  // Applied when the user is done typing, not at every digit.
  box->setKeyboardTracking(false);
  return box;
}

}  // namespace

// Build comes before Fill, which writes into the controls that Build makes; SoundChosen is
// connected last, so a later Fill finds them in place too.
SoundSettingsDialog::SoundSettingsDialog(DeviceChoice& choice, QWidget* parent)
    : QDialog(parent), choice_(choice) {
  setWindowTitle(tr("Sound settings"));
  setModal(false);
  Build();
  Fill();
  connect(&choice_, &DeviceChoice::SoundChosen, this, &SoundSettingsDialog::Fill);
}

void SoundSettingsDialog::Build() {
  using E = SynthEffects;
  auto* layout = new QVBoxLayout(this);

  auto* fonts = new QGroupBox(tr("SoundFonts, the first that has an instrument plays it"), this);
  auto* fonts_layout = new QHBoxLayout(fonts);
  auto* list_side = new QVBoxLayout;
  stack_ = new QListWidget(fonts);
  stack_->setAccessibleName(tr("SoundFont stack"));
  stack_->setDragDropMode(QAbstractItemView::InternalMove);
  stack_->setSelectionMode(QAbstractItemView::SingleSelection);
  stack_->setMinimumWidth(stack_->fontMetrics().averageCharWidth() * kListWidthChars);
  stack_note_ = new QLabel(fonts);
  stack_note_->setWordWrap(true);
  list_side->addWidget(stack_);
  list_side->addWidget(stack_note_);
  fonts_layout->addLayout(list_side, 1);
  auto* buttons = new QVBoxLayout;
  add_ = new QPushButton(tr("Add…"), fonts);
  remove_ = new QPushButton(tr("Remove"), fonts);
  up_ = new QPushButton(tr("Move up"), fonts);
  down_ = new QPushButton(tr("Move down"), fonts);
  default_ = new QPushButton(tr("Default SoundFonts"), fonts);
  add_->setAccessibleName(tr("Add SoundFonts"));
  remove_->setAccessibleName(tr("Remove the selected SoundFont"));
  up_->setAccessibleName(tr("Move the selected SoundFont up"));
  down_->setAccessibleName(tr("Move the selected SoundFont down"));
  default_->setAccessibleName(tr("Use the default SoundFonts"));
  for (QPushButton* button : {add_, remove_, up_, down_, default_}) buttons->addWidget(button);
  buttons->addStretch();
  fonts_layout->addLayout(buttons);
  layout->addWidget(fonts);

  auto* effects = new QGroupBox(tr("Sound"), this);
  auto* form = new QFormLayout(effects);
  reverb_ = new QCheckBox(tr("Reverb"), effects);
  reverb_level_ = LevelBox(E::kMinReverbLevel, E::kMaxReverbLevel, kReverbLevelStep, effects);
  chorus_ = new QCheckBox(tr("Chorus"), effects);
  chorus_level_ = LevelBox(E::kMinChorusLevel, E::kMaxChorusLevel, kChorusLevelStep, effects);
  gain_ = LevelBox(E::kMinGain, E::kMaxGain, kGainStep, effects);
  polyphony_ = new QSpinBox(effects);
  polyphony_->setRange(E::kMinPolyphony, E::kMaxPolyphony);
  polyphony_->setSingleStep(kPolyphonyStep);
  polyphony_->setKeyboardTracking(false);
  reverb_->setAccessibleName(tr("Reverb"));
  reverb_level_->setAccessibleName(tr("Reverb level"));
  chorus_->setAccessibleName(tr("Chorus"));
  chorus_level_->setAccessibleName(tr("Chorus level"));
  gain_->setAccessibleName(tr("Master gain"));
  polyphony_->setAccessibleName(tr("Polyphony"));
  // The line is made without a parent: addRow takes it over, and the widgets in it stay children
  // of the group box.
  const auto row = [&](QCheckBox* on, QDoubleSpinBox* level) {
    auto* line = new QHBoxLayout;
    line->addWidget(on);
    line->addWidget(new QLabel(tr("Level"), effects));
    line->addWidget(level, 1);
    return line;
  };
  form->addRow(row(reverb_, reverb_level_));
  form->addRow(row(chorus_, chorus_level_));
  form->addRow(tr("Master gain"), gain_);
  form->addRow(tr("Polyphony (voices at once)"), polyphony_);
  layout->addWidget(effects);

  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button has the reject role, so its click arrives as rejected.
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(close);

  // Connected only once all controls exist and have their ranges: setRange can move a value, and
  // with filling_ still false that would go to the choice as an edit before Fill has read it.
  connect(add_, &QPushButton::clicked, this, &SoundSettingsDialog::AskForSoundFonts);
  connect(remove_, &QPushButton::clicked, this, &SoundSettingsDialog::RemoveSelected);
  connect(up_, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
  connect(down_, &QPushButton::clicked, this, [this] { MoveSelected(1); });
  // An empty stack stands for the defaults, which Fill then looks up and lists.
  connect(default_, &QPushButton::clicked, this, [this] { ApplyStack({}); });
  connect(stack_, &QListWidget::currentRowChanged, this, &SoundSettingsDialog::UpdateButtons);
  // A SoundFont dragged to another place.
  // Queued: the list is filled anew from the choice, after the drop is done with its rows.
  connect(
      stack_->model(), &QAbstractItemModel::rowsMoved, this, [this] { ApplyStack(ListedStack()); },
      Qt::QueuedConnection);
  for (QCheckBox* on : {reverb_, chorus_}) {
    connect(on, &QCheckBox::toggled, this, &SoundSettingsDialog::ApplyEffects);
  }
  for (QDoubleSpinBox* level : {reverb_level_, chorus_level_, gain_}) {
    connect(level, &QDoubleSpinBox::valueChanged, this, &SoundSettingsDialog::ApplyEffects);
  }
  connect(polyphony_, &QSpinBox::valueChanged, this, &SoundSettingsDialog::ApplyEffects);
}

// Runs again after edits made here as well, so it keeps the selected row where it can.
void SoundSettingsDialog::Fill() {
  // The setters below emit the same signals as the user's edits. Without this flag the first one
  // to change would send a mix of new and old control values to the choice.
  filling_ = true;
  const PlayerChoice& choice = choice_.Choice();
  // Read before clear(), which leaves no current row.
  const int row = stack_->currentRow();
  listed_default_ = choice.soundfonts.empty();
  const std::vector<std::string> listed =
      listed_default_ ? DefaultSoundFontStack() : choice.soundfonts;
  stack_->clear();
  for (const std::string& path : listed) {
    const QFileInfo file(FromLocal(path));
    auto* item = new QListWidgetItem(file.fileName() + "  (" + file.absolutePath() + ")", stack_);
    // The row's text is only for reading; ListedStack takes the path from here, and it moves with
    // the row in a drag.
    item->setData(Qt::UserRole, FromLocal(path));
    item->setToolTip(FromLocal(path));
  }
  // With the last of four rows selected and one removed, min(3, 2) selects the new last row. An
  // empty list gives -1, no selection, and a row of -1 stays so.
  stack_->setCurrentRow(std::min(row, stack_->count() - 1));
  stack_note_->setText(listed_default_ ? tr("The default SoundFonts, found automatically.") : "");
  stack_note_->setVisible(listed_default_);

  const SynthEffects& effects = choice.effects;
  reverb_->setChecked(effects.reverb);
  reverb_level_->setValue(effects.reverb_level);
  chorus_->setChecked(effects.chorus);
  chorus_level_->setValue(effects.chorus_level);
  gain_->setValue(effects.gain);
  polyphony_->setValue(effects.polyphony);
  filling_ = false;
  // Called outright, since the controls signal only a change of their own value, and
  // listed_default_ can change without one.
  UpdateButtons();
}

void SoundSettingsDialog::UpdateButtons() {
  const int row = stack_->currentRow();
  // The last SoundFont cannot be removed: an empty stack would mean the defaults.
  remove_->setEnabled(row >= 0 && stack_->count() > 1);
  up_->setEnabled(row > 0);
  // In a list of three, row 1 can go down (2 < 3) and row 2 cannot (3 < 3 fails).
  down_->setEnabled(row >= 0 && row + 1 < stack_->count());
  default_->setEnabled(!listed_default_);
  reverb_level_->setEnabled(reverb_->isChecked());
  chorus_level_->setEnabled(chorus_->isChecked());
}

std::vector<std::string> SoundSettingsDialog::ListedStack() const {
  std::vector<std::string> stack;
  for (int i = 0; i < stack_->count(); ++i) {
    stack.push_back(ToLocal(stack_->item(i)->data(Qt::UserRole).toString()));
  }
  return stack;
}

// While the defaults are listed, any edit hands over the whole list as an explicit stack: moving
// one default SoundFont turns all of them into chosen ones. An empty stack goes back to the
// defaults.
void SoundSettingsDialog::ApplyStack(std::vector<std::string> stack) {
  // The same stack is not loaded again (a SoundFont added that was on top already).
  if (filling_ || (!listed_default_ && stack == choice_.Choice().soundfonts)) return;
  // Loaded on the synthesizer's thread; the list is filled again from the choice.
  choice_.ChooseSoundFonts(std::move(stack));
}

// Sends all six values together, whichever control changed, as the choice takes the effects as a
// whole. The buttons are updated even while filling, so that a level box follows its check box.
void SoundSettingsDialog::ApplyEffects() {
  UpdateButtons();
  if (filling_) return;
  SynthEffects effects;
  effects.reverb = reverb_->isChecked();
  effects.reverb_level = reverb_level_->value();
  effects.chorus = chorus_->isChecked();
  effects.chorus_level = chorus_level_->value();
  effects.gain = gain_->value();
  effects.polyphony = polyphony_->value();
  choice_.ChooseEffects(effects);
}

// With A, B, C listed, adding C and D gives C, D, A, B.
void SoundSettingsDialog::AddSoundFonts(const QStringList& paths) {
  std::vector<std::string> stack = ListedStack();
  std::vector<std::string> added;
  for (const QString& path : paths) {
    const std::string local = ToLocal(QFileInfo(path).absoluteFilePath());
    std::erase(stack, local);
    // Erased from both lists, so that a path is in the stack once; of a path given twice the later
    // place counts: D, E, D adds E, D.
    std::erase(added, local);
    added.push_back(local);
  }
  // A file dialog that was cancelled gives no paths, and the stack stays as it is.
  if (added.empty()) return;
  stack.insert(stack.begin(), added.begin(), added.end());
  ApplyStack(std::move(stack));
  // After ApplyStack, since a Fill in between would select the old row number again.
  stack_->setCurrentRow(0);
}

void SoundSettingsDialog::AskForSoundFonts() {
  const QStringList paths = QFileDialog::getOpenFileNames(
      this, tr("Add SoundFonts"), "/usr/share/sounds",
      tr("SoundFonts (*.sf2 *.sf3 *.dls *.SF2 *.SF3 *.DLS);;All files (*)"));
  AddSoundFonts(paths);
}

void SoundSettingsDialog::RemoveSelected() {
  const int row = stack_->currentRow();
  std::vector<std::string> stack = ListedStack();
  // The same rule as for the button's state, checked again here because the row indexes the
  // vector.
  if (row < 0 || row >= static_cast<int>(stack.size()) || stack.size() < 2) return;
  stack.erase(stack.begin() + row);
  ApplyStack(std::move(stack));
}

// `step` is -1 for up and 1 for down, so the swap exchanges two neighbours.
void SoundSettingsDialog::MoveSelected(int step) {
  const int row = stack_->currentRow();
  const int to = row + step;
  std::vector<std::string> stack = ListedStack();
  // The row needs its own check: with nothing selected, -1 + 1 gives 0, a valid `to`.
  if (row < 0 || to < 0 || to >= static_cast<int>(stack.size())) return;
  std::swap(stack[static_cast<std::size_t>(row)], stack[static_cast<std::size_t>(to)]);
  ApplyStack(std::move(stack));
  // The selection follows the SoundFont moved, so pressing the button again moves the same one on.
  stack_->setCurrentRow(to);
}

}  // namespace tessivo
