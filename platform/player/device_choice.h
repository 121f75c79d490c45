#pragma once
// Which device MediaPlayer1 plays on: the built-in synthesizer (with a SoundFont) or an ALSA
// sequencer port. The user chooses from a context menu on the player; the choice is kept in the
// user's configuration folder, apart from the window's own settings file.

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "alsa_device.h"
#include "audio_export.h"
#include "player_choice.h"
#include "reset_choice.h"
#include "synth_device.h"

class QMenu;
class QWidget;

namespace tessivo {

class SoundSettingsDialog;
class SynthModuleLoad;
class TMediaPlayer;

class DeviceChoice : public QObject {
  Q_OBJECT

 public:
  using NoticeSink = std::function<void(const std::exception& notice)>;

  // Reads the choice; its device starts at the first Current(), which a window has made once it
  // has been painted (LoadSynthesizer), so that the device is ready by the first Play.
  // `synth_options` set up the built-in synthesizer (tests render without an audio output); their
  // SoundFont is the one chosen.
  explicit DeviceChoice(QString settings_path = PlayerChoicePath(), SynthOptions synth_options = {},
                        QObject* parent = nullptr);
  ~DeviceChoice() override;

  // Where news for the user goes that fails nothing, such as a chosen SoundFont that is gone
  // and replaced by the one found automatically. Said once, after the Open that meets it.
  void SetNoticeSink(NoticeSink sink) { notice_sink_ = std::move(sink); }

  // The device for the next Open. An ALSA choice on a machine without a sequencer falls back
  // to the built-in synthesizer.
  std::shared_ptr<SequencerDevice> Current();
  const PlayerChoice& Choice() const { return choice_; }
  // Loads the built-in synthesizer's module on a thread of its own, then starts the device
  // (Current) on this object's thread. For a window once it has been painted; a Current()
  // meanwhile waits for the load.
  void LoadSynthesizer();

  // Gives the player its devices and its context menu.
  void AttachTo(TMediaPlayer* player);
  // The song the menu exports as audio: the one selected in the window; none without a source.
  void SetSongSource(std::function<std::string()> source) { song_source_ = std::move(source); }
  // The context menu, as the player shows it.
  std::unique_ptr<QMenu> BuildMenu(QWidget* parent);

  // An entry of the shell's own, at the end of the menu; `action` gets the menu's parent.
  void AddMenuEntry(QString text, std::function<void(QWidget* parent)> action);
  // Entries of the shell's own that depend on the moment (what plays), put into the menu each
  // time it is built, before the entries above.
  void AddMenuPart(std::function<void(QMenu& menu)> fill);

  void ChooseSynth();
  void ChooseAlsaPort(const std::string& address);
  // One SoundFont as the whole stack; "" the default stack.
  void ChooseSoundFont(const std::string& path);
  // The stack, top first; empty: the default stack. Loaded on the synthesizer's thread: a song
  // that plays goes on from where it was heard.
  void ChooseSoundFonts(std::vector<std::string> stack);
  // Reverb, chorus, gain and polyphony, kept and heard at once: the song plays on.
  void ChooseEffects(const SynthEffects& effects);
  // "Sound settings…": one dialog, shown beside the window (raised when it is open already).
  void ShowSoundSettings(QWidget* parent);
  SoundSettingsDialog* SoundSettings() const;
  // The reset an ALSA port's module gets before each song, from the next song on.
  void ChoosePortReset(PortReset reset);
  const PortReset& ResetChoice() const { return port_reset_; }
  // "All notes off / reset" on every device the player has (see SequencerDevice::Panic).
  void Panic();
  // The save dialog, then the song rendered by a synth of its own with the player's SoundFont.
  // At the tempo and transposition the song plays at, as `play_settings` says.
  void ExportAudio(QWidget* window, const std::string& song);
  void SetExportSettings(std::function<ExportPlaySettings(const std::string& song)> play_settings) {
    export_settings_ = std::move(play_settings);
  }
  AudioExport& Exports() { return *exports_; }

 signals:
  // The stack or the effects changed.
  void SoundChosen();

 private:
  void Save();
  std::shared_ptr<SynthDevice> Synth();
  void SayNotice();
  void AddResetMenu(QMenu& menu);

  const QString settings_path_;
  const SynthOptions synth_options_;
  PlayerChoice choice_;
  PortReset port_reset_;
  NoticeSink notice_sink_;
  std::string notice_;  // not yet said
  std::shared_ptr<SynthDevice> synth_;
  std::shared_ptr<AlsaDevice> alsa_;
  std::vector<std::pair<QString, std::function<void(QWidget*)>>> entries_;
  std::vector<std::function<void(QMenu&)>> parts_;
  std::function<std::string()> song_source_;
  std::unique_ptr<AudioExport> exports_;
  std::function<ExportPlaySettings(const std::string& song)> export_settings_;
  QPointer<SoundSettingsDialog> sound_settings_;
  std::unique_ptr<SynthModuleLoad> module_load_;  // last: it calls back into this object
};

}  // namespace tessivo
