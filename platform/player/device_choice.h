#pragma once
// Which device MediaPlayer1 plays on: the built-in synthesizer (with a SoundFont) or an ALSA
// sequencer port. The user chooses from a context menu on the player; the choice is kept in the
// user's configuration folder, apart from the window's own settings file.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "alsa_device.h"
#include "fluidsynth_device.h"
#include "player_choice.h"

class QMenu;
class QWidget;

namespace tessivo {

class AudioExport;
class TMediaPlayer;

class DeviceChoice : public QObject {
  Q_OBJECT

 public:
  // Reads the choice and starts its device at once, so that it is ready by the first Play.
  explicit DeviceChoice(QString settings_path = PlayerChoicePath(), QObject* parent = nullptr);
  ~DeviceChoice() override;

  // The device for the next Open. An ALSA choice on a machine without a sequencer falls back
  // to the built-in synthesizer.
  std::shared_ptr<SequencerDevice> Current();
  const PlayerChoice& Choice() const { return choice_; }

  // Gives the player its devices and its context menu.
  void AttachTo(TMediaPlayer* player);
  // The song the menu exports as audio: the one selected in the window; none without a source.
  void SetSongSource(std::function<std::string()> source) { song_source_ = std::move(source); }
  // The context menu, as the player shows it.
  std::unique_ptr<QMenu> BuildMenu(QWidget* parent);

  void ChooseSynth();
  void ChooseAlsaPort(const std::string& address);
  void ChooseSoundFont(const std::string& path);
  // The save dialog, then the song rendered by a synth of its own with the player's SoundFont.
  void ExportAudio(QWidget* window, const std::string& song);
  AudioExport& Exports() { return *exports_; }

 private:
  void Save();
  std::shared_ptr<FluidSynthDevice> Synth();

  const QString settings_path_;
  PlayerChoice choice_;
  std::shared_ptr<FluidSynthDevice> synth_;
  std::shared_ptr<AlsaDevice> alsa_;
  std::function<std::string()> song_source_;
  std::unique_ptr<AudioExport> exports_;
};

}  // namespace tessivo
