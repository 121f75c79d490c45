/*
 * Keeps the user's choice of playback device and sound, supplies the device that fits it, and
 * builds the context menu that changes it. The player gets its device through the source set in
 * AttachTo, which leads to Current and from there to a synthesizer made once or to an ALSA device
 * made anew when the port changes. A choice is stored in its member first, then written to the
 * settings, and only then does it reach a device, because a device made at that moment reads the
 * members. They have no lock, so the callbacks from device and loader threads are queued to this
 * object's thread.
 */
#include "device_choice.h"

#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include <array>
#include <stdexcept>
#include <utility>

#include <algorithm>

#include "audio_export.h"
#include "local_text.h"
#include "media_player.h"
#include "sound_settings_dialog.h"
#include "soundfont_search.h"
#include "synth_module.h"

namespace tessivo {

// The saved choice and the synthesizer each have a default buffer length of their own; the build
// stops if they drift apart.
static_assert(kDefaultAudioBufferMs == SynthOptions::kDefaultBufferMs);

// The settings are read through settings_path_, not the parameter, which has been moved from by
// then; this relies on settings_path_ being declared before choice_ and port_reset_.
DeviceChoice::DeviceChoice(QString settings_path, SynthOptions synth_options, QObject* parent)
    : QObject(parent),
      settings_path_(std::move(settings_path)),
      synth_options_(std::move(synth_options)),
      choice_(ReadPlayerChoice(settings_path_)),
      port_reset_(ReadPortReset(settings_path_)),
      exports_(std::make_unique<AudioExport>()) {}

DeviceChoice::~DeviceChoice() {
  delete sound_settings_;  // it works on this choice
  // The device is shared and may outlive this object, while its listener captures `this`.
  if (synth_) synth_->SetNoticeListener(nullptr);
}

// A chosen stack that has gone altogether (a removed package, a disk not mounted) gives way to
// the SoundFont found automatically, and the user is told; the choice stays, for when it is
// back. With nothing found either, the synthesizer tries the chosen ones and says why it cannot.
// A stack that has only lost some of its SoundFonts plays with the rest (the synthesizer says
// which could not be loaded).
std::shared_ptr<SynthDevice> DeviceChoice::Synth() {
  // The options below count only for the first call. Later changes reach the existing device
  // through ChooseSoundFonts and SetEffects.
  if (synth_) return synth_;
  SynthOptions options = synth_options_;
  // With no stack chosen, the SoundFonts given in synth_options_ stay in place.
  if (!choice_.soundfonts.empty()) options.soundfonts = choice_.soundfonts;
  options.effects = choice_.effects;
  options.buffer_ms = choice_.audio_buffer_ms;
  const auto& chosen = choice_.soundfonts;
  if (!chosen.empty() && std::none_of(chosen.begin(), chosen.end(), SoundFontReadable)) {
    if (const std::string found = FindSoundFont(); !found.empty()) {
      const std::string named = chosen.size() == 1
                                    ? "The SoundFont \"" + chosen.front() + "\" chosen"
                                    : "None of the SoundFonts chosen";
      const std::string verb = chosen.size() == 1 ? " is" : " are";
      notice_ = named + " for the built-in synthesizer" + verb +
                " not there any more; it plays with \"" + found +
                "\", found automatically. Choose another SoundFont from the player's menu "
                "(right-click the player buttons).";
      // An empty list makes FluidSynthDevice load its default stack. Only the local options are
      // cleared, so choice_ keeps the missing files.
      options.soundfonts.clear();
    }
  }
  synth_ = MakeSynthDevice(std::move(options));
  // From the device's thread; said on this one, after what the window is doing now.
  synth_->SetNoticeListener([this](const std::string& notice) {
    // With `this` as the context, Qt drops a call still queued when this object is destroyed. The
    // text is captured by value because the reference ends with the listener's call.
    QMetaObject::invokeMethod(
        this,
        [this, notice] {
          if (notice_sink_) notice_sink_(std::runtime_error(notice));
        },
        Qt::QueuedConnection);
  });
  return synth_;
}

// Posted, so that the Open that met the news finishes first and the song plays meanwhile.
void DeviceChoice::SayNotice() {
  // Without a sink the notice is kept, and a later Open can still say it.
  if (notice_.empty() || !notice_sink_) return;
  QMetaObject::invokeMethod(
      this,
      [this, text = std::exchange(notice_, {})] {
        if (notice_sink_) notice_sink_(std::runtime_error(text));
      },
      Qt::QueuedConnection);
}

// The same test as in BuildMenu. When the sequencer is absent, choice_ still says kAlsa, so the
// port is used again once there is one.
std::shared_ptr<SequencerDevice> DeviceChoice::Current() {
  if (choice_.device == PlayerChoice::Device::kAlsa && AlsaSequencerPresent()) {
    // The same port keeps its device from one Open to the next. For another address alsa_ is
    // replaced, and the old device lives on only as long as somebody else holds it.
    if (!alsa_ || alsa_->Address() != choice_.alsa_port) {
      alsa_ = std::make_shared<AlsaDevice>(choice_.alsa_port);
      // A new device does not know the saved reset; ChoosePortReset tells only a device that
      // exists at that time.
      alsa_->SetReset(port_reset_);
    }
    return alsa_;
  }
  return Synth();
}

void DeviceChoice::LoadSynthesizer() {
  // The finished load is kept too, so a second call does nothing.
  if (module_load_) return;
  module_load_ = std::make_unique<SynthModuleLoad>([this](const SynthModule*) {
    // This object outlives the load: its destructor waits for it.
    QMetaObject::invokeMethod(
        this, [this] { Current(); }, Qt::QueuedConnection);
  });
}

void DeviceChoice::AttachTo(TMediaPlayer* player) {
  player->SetDeviceSource([this] {
    std::shared_ptr<SequencerDevice> device = Current();
    // The notice concerns the synthesizer's SoundFont. BuildMenu may have started the synthesizer
    // while a port is chosen; the notice then waits until a song opens on the synthesizer.
    if (device == synth_) SayNotice();
    return device;
  });
  player->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(player, &QWidget::customContextMenuRequested, this, [this, player](const QPoint& at) {
    const std::unique_ptr<QMenu> menu = BuildMenu(player);
    // exec returns only when the menu has closed, so the menu outlives the actions triggered from
    // it.
    menu->exec(player->mapToGlobal(at));
  });
}

std::unique_ptr<QMenu> DeviceChoice::BuildMenu(QWidget* parent) {
  auto menu = std::make_unique<QMenu>(parent);
  // One exclusive group spans the synthesizer entry and the ports in their submenu, so that a
  // single device is ticked across both.
  auto* devices = new QActionGroup(menu.get());
  const bool on_alsa = choice_.device == PlayerChoice::Device::kAlsa && AlsaSequencerPresent();

  QAction* synth = menu->addAction(tr("Built-in synthesizer"));
  synth->setCheckable(true);
  synth->setChecked(!on_alsa);
  devices->addAction(synth);
  connect(synth, &QAction::triggered, this, &DeviceChoice::ChooseSynth);

  QMenu* soundfonts = menu->addMenu(tr("SoundFont"));
  auto* fonts = new QActionGroup(soundfonts);
  // This starts the synthesizer even when a port is chosen. FluidSynthDevice names the last
  // SoundFont of its stack here: with A above B, B gets the tick.
  const std::string in_use = CanonicalSoundFontPath(Synth()->SoundFontPath());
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
            // A cancelled dialog gives an empty path, which ChooseSoundFont would take as a
            // request for the default stack.
            if (!path.isEmpty()) ChooseSoundFont(ToLocal(path));
          });
  connect(soundfonts->addAction(tr("Find automatically")), &QAction::triggered, this,
          [this] { ChooseSoundFont({}); });
  connect(menu->addAction(tr("Sound settings…")), &QAction::triggered, this,
          [this, parent] { ShowSoundSettings(parent); });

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

  if (on_alsa) AddResetMenu(*menu);
  connect(menu->addAction(tr("All notes off / reset")), &QAction::triggered, this,
          &DeviceChoice::Panic);

  menu->addSeparator();
  // Read once while the menu is built: the export takes the song selected then, even if the
  // selection changes while the menu is open.
  const std::string song = song_source_ ? song_source_() : std::string();
  QAction* export_audio = menu->addAction(tr("Export as audio…"));
  export_audio->setEnabled(!song.empty());
  connect(export_audio, &QAction::triggered, this,
          [this, parent, song] { ExportAudio(parent ? parent->window() : nullptr, song); });
  for (const auto& fill : parts_) {
    menu->addSeparator();
    fill(*menu);
  }
  if (!entries_.empty()) menu->addSeparator();
  for (const auto& [text, action] : entries_) {
    connect(menu->addAction(text), &QAction::triggered, this,
            [parent, action = action] { action(parent); });
  }
  return menu;
}

// Radio entries for what the module gets before each song, then for the pause after it.
void DeviceChoice::AddResetMenu(QMenu& menu) {
  QMenu* resets = menu.addMenu(tr("Reset before each song"));
  auto* policies = new QActionGroup(resets);
  const std::array<std::pair<ResetPolicy, QString>, kResetPolicyCount> named = {{
      {ResetPolicy::kAuto, tr("The song's own (GM when it has none)")},
      {ResetPolicy::kGm, tr("GM")},
      {ResetPolicy::kGs, tr("GS")},
      {ResetPolicy::kXg, tr("XG")},
      {ResetPolicy::kNone, tr("None")},
  }};
  for (const auto& [policy, text] : named) {
    QAction* action = resets->addAction(text);
    action->setCheckable(true);
    action->setChecked(port_reset_.policy == policy);
    policies->addAction(action);
    connect(action, &QAction::triggered, this, [this, policy = policy] {
      // The pause is read at the click, not when the menu was built. Each entry thus changes its
      // own half of the reset and keeps the other.
      ChoosePortReset({policy, port_reset_.pause_ms});
    });
  }
  resets->addSeparator();
  auto* pauses = new QActionGroup(resets);
  std::vector<int> offered = {0, 100, kDefaultResetPauseMs, 500, 1000};
  // A saved pause outside the usual ones gets an entry of its own, or no entry would be ticked.
  // upper_bound needs the list in ascending order: 700 goes in just before 1000, and 2000 at the
  // end.
  if (std::find(offered.begin(), offered.end(), port_reset_.pause_ms) == offered.end()) {
    offered.insert(std::upper_bound(offered.begin(), offered.end(), port_reset_.pause_ms),
                   port_reset_.pause_ms);
  }
  for (const int pause_ms : offered) {
    QAction* action = resets->addAction(pause_ms == 0 ? tr("No pause after it")
                                                      : tr("Pause %1 ms after it").arg(pause_ms));
    action->setCheckable(true);
    action->setChecked(port_reset_.pause_ms == pause_ms);
    // With no reset sent there is nothing for a pause to follow.
    action->setEnabled(port_reset_.policy != ResetPolicy::kNone);
    pauses->addAction(action);
    connect(action, &QAction::triggered, this, [this, pause_ms] {
      ChoosePortReset({port_reset_.policy, pause_ms});
    });
  }
}

void DeviceChoice::AddMenuEntry(QString text, std::function<void(QWidget* parent)> action) {
  entries_.emplace_back(std::move(text), std::move(action));
}

void DeviceChoice::AddMenuPart(std::function<void(QMenu& menu)> fill) {
  parts_.push_back(std::move(fill));
}

void DeviceChoice::ChooseSynth() {
  choice_.device = PlayerChoice::Device::kSynth;
  Save();
  // Makes the device now rather than at the next Open. A song already open is not moved to it from
  // here.
  Current();
}

void DeviceChoice::ChooseAlsaPort(const std::string& address) {
  choice_.device = PlayerChoice::Device::kAlsa;
  choice_.alsa_port = address;
  Save();
  Current();
}

void DeviceChoice::ChooseSoundFont(const std::string& path) {
  // An empty path must become an empty stack, not a stack holding one empty name.
  ChooseSoundFonts(path.empty() ? std::vector<std::string>{} : std::vector<std::string>{path});
}

void DeviceChoice::ChooseSoundFonts(std::vector<std::string> stack) {
  choice_.soundfonts = std::move(stack);
  Save();
  // Synth() may make the device here from choice_, so the new stack has to be stored before this.
  // The device choice is untouched: with a port chosen, songs go on using the port.
  Synth()->ChooseSoundFonts(choice_.soundfonts);
  emit SoundChosen();
}

void DeviceChoice::ChooseEffects(const SynthEffects& effects) {
  // Clamped before saving, so that the settings and the synthesizer get the same values.
  choice_.effects = Clamped(effects);
  Save();
  // A synthesizer not started yet starts with them.
  if (synth_) synth_->SetEffects(choice_.effects);
  emit SoundChosen();
}

SoundSettingsDialog* DeviceChoice::SoundSettings() const {
  return sound_settings_;
}

void DeviceChoice::ShowSoundSettings(QWidget* parent) {
  // The dialog deletes itself when closed, which sets this QPointer to null; the next call then
  // makes a new one.
  if (!sound_settings_) {
    sound_settings_ = new SoundSettingsDialog(*this, parent ? parent->window() : nullptr);
    sound_settings_->setAttribute(Qt::WA_DeleteOnClose);
  }
  sound_settings_->show();
  sound_settings_->raise();
  sound_settings_->activateWindow();
}

void DeviceChoice::ChoosePortReset(PortReset reset) {
  port_reset_ = reset;
  WritePortReset(settings_path_, port_reset_);
  // With no ALSA device yet, Current passes the reset on when it makes one.
  if (alsa_) alsa_->SetReset(port_reset_);
}

// Both devices: the one a song played on before the choice changed may still hold its notes.
void DeviceChoice::Panic() {
  // Only devices that already exist are silenced; going through Synth() would start one just for
  // this.
  if (synth_) synth_->Panic();
  if (alsa_) alsa_->Panic();
}

void DeviceChoice::ExportAudio(QWidget* window, const std::string& song) {
  // The stack the player has loaded, or would load; the export takes the default otherwise.
  std::vector<std::string> soundfonts = Synth()->SoundFontPaths();
  // FluidSynthDevice lists no paths until its own thread has begun loading a stack, so an early
  // export falls back on the saved choice.
  if (soundfonts.empty()) soundfonts = choice_.soundfonts;
  ExportPlaySettings play = export_settings_ ? export_settings_(song) : ExportPlaySettings{};
  // Set last, so the effects chosen here replace whatever export_settings_ returned in that field.
  play.effects = choice_.effects;
  exports_->Ask(window, song, soundfonts, play);
}

void DeviceChoice::Save() {
  // Writes the whole choice, whichever part changed. The port reset is written separately, by
  // ChoosePortReset.
  WritePlayerChoice(settings_path_, choice_);
}

}  // namespace tessivo
