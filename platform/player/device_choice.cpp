#include "device_choice.h"

#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include "audio_export.h"
#include "media_player.h"
#include "soundfont_search.h"

namespace tessivo {
namespace {

QString FromLocal(const std::string& text) {
  return QString::fromLocal8Bit(text);
}
std::string ToLocal(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

}  // namespace

DeviceChoice::DeviceChoice(QString settings_path, QObject* parent)
    : QObject(parent),
      settings_path_(std::move(settings_path)),
      choice_(ReadPlayerChoice(settings_path_)),
      exports_(std::make_unique<AudioExport>()) {
  Current();
}

DeviceChoice::~DeviceChoice() = default;

std::shared_ptr<FluidSynthDevice> DeviceChoice::Synth() {
  if (!synth_)
    synth_ = std::make_shared<FluidSynthDevice>(SynthOptions{.soundfont = choice_.soundfont});
  return synth_;
}

std::shared_ptr<SequencerDevice> DeviceChoice::Current() {
  if (choice_.device == PlayerChoice::Device::kAlsa && AlsaSequencerPresent()) {
    if (!alsa_ || alsa_->Address() != choice_.alsa_port) {
      alsa_ = std::make_shared<AlsaDevice>(choice_.alsa_port);
    }
    return alsa_;
  }
  return Synth();
}

void DeviceChoice::AttachTo(TMediaPlayer* player) {
  player->SetDeviceSource([this] { return Current(); });
  player->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(player, &QWidget::customContextMenuRequested, this, [this, player](const QPoint& at) {
    const std::unique_ptr<QMenu> menu = BuildMenu(player);
    menu->exec(player->mapToGlobal(at));
  });
}

std::unique_ptr<QMenu> DeviceChoice::BuildMenu(QWidget* parent) {
  auto menu = std::make_unique<QMenu>(parent);
  auto* devices = new QActionGroup(menu.get());
  const bool on_alsa = choice_.device == PlayerChoice::Device::kAlsa && AlsaSequencerPresent();

  QAction* synth = menu->addAction(tr("Built-in synthesizer"));
  synth->setCheckable(true);
  synth->setChecked(!on_alsa);
  devices->addAction(synth);
  connect(synth, &QAction::triggered, this, &DeviceChoice::ChooseSynth);

  QMenu* soundfonts = menu->addMenu(tr("SoundFont"));
  auto* fonts = new QActionGroup(soundfonts);
  const std::string in_use = Synth()->SoundFontPath();
  for (const std::string& path : ListSoundFonts()) {
    QAction* font = soundfonts->addAction(QFileInfo(FromLocal(path)).fileName());
    font->setToolTip(FromLocal(path));
    font->setCheckable(true);
    font->setChecked(path == in_use);
    fonts->addAction(font);
    connect(font, &QAction::triggered, this, [this, path] { ChooseSoundFont(path); });
  }
  soundfonts->addSeparator();
  connect(soundfonts->addAction(tr("Other SoundFont...")), &QAction::triggered, this,
          [this, parent] {
            const QString path =
                QFileDialog::getOpenFileName(parent, tr("SoundFont"), "/usr/share/sounds",
                                             tr("SoundFonts (*.sf2 *.sf3 *.SF2 *.SF3)"));
            if (!path.isEmpty()) ChooseSoundFont(ToLocal(path));
          });
  connect(soundfonts->addAction(tr("Find automatically")), &QAction::triggered, this,
          [this] { ChooseSoundFont({}); });

  // Without a sequencer on this machine there is no port to offer.
  if (AlsaSequencerPresent()) {
    menu->addSeparator();
    QMenu* ports = menu->addMenu(tr("ALSA sequencer port"));
    const auto listed = ListAlsaPorts();
    if (listed.empty()) ports->addAction(tr("No port takes MIDI"))->setEnabled(false);
    for (const AlsaPortInfo& port : listed) {
      QAction* action = ports->addAction(
          FromLocal(port.address + "  " + port.client_name + " - " + port.port_name));
      action->setCheckable(true);
      action->setChecked(on_alsa && port.address == choice_.alsa_port);
      devices->addAction(action);
      connect(action, &QAction::triggered, this,
              [this, address = port.address] { ChooseAlsaPort(address); });
    }
  }

  menu->addSeparator();
  const std::string song = song_source_ ? song_source_() : std::string();
  QAction* export_audio = menu->addAction(tr("Export as audio…"));
  export_audio->setEnabled(!song.empty());
  connect(export_audio, &QAction::triggered, this,
          [this, parent, song] { ExportAudio(parent ? parent->window() : nullptr, song); });
  return menu;
}

void DeviceChoice::ChooseSynth() {
  choice_.device = PlayerChoice::Device::kSynth;
  Save();
  Current();
}

void DeviceChoice::ChooseAlsaPort(const std::string& address) {
  choice_.device = PlayerChoice::Device::kAlsa;
  choice_.alsa_port = address;
  Save();
  Current();
}

void DeviceChoice::ChooseSoundFont(const std::string& path) {
  choice_.soundfont = path;
  Save();
  Synth()->ChooseSoundFont(path);
}

void DeviceChoice::ExportAudio(QWidget* window, const std::string& song) {
  // The SoundFont the player has loaded, or would load; the export finds one itself otherwise.
  std::string soundfont = Synth()->SoundFontPath();
  if (soundfont.empty()) soundfont = choice_.soundfont;
  exports_->Ask(window, song, soundfont);
}

void DeviceChoice::Save() {
  WritePlayerChoice(settings_path_, choice_);
}

}  // namespace tessivo
