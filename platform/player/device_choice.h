#pragma once
// Which device MediaPlayer1 plays on: the built-in synthesizer (with a SoundFont) or an ALSA
// sequencer port. The user chooses from a context menu on the player; the choice is kept in the
// user's configuration folder, apart from the window's own settings file.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "alsa_device.h"
#include "fluidsynth_device.h"

class QMenu;
class QWidget;

namespace tessivo {

class TMediaPlayer;

struct PlayerChoice {
  enum class Device { kSynth, kAlsa };
  Device device = Device::kSynth;
  std::string alsa_port;  // "client:port"
  std::string soundfont;  // empty: found without configuration
  // How far the built-in synthesizer renders ahead of the ears.
  int audio_buffer_ms = SynthOptions::kDefaultBufferMs;
  friend bool operator==(const PlayerChoice&, const PlayerChoice&) = default;
};

// $XDG_CONFIG_HOME/tessivo/player.conf.
QString PlayerChoicePath();
PlayerChoice ReadPlayerChoice(const QString& path);
// False when the file cannot be written; the choice then holds for this run only.
bool WritePlayerChoice(const QString& path, const PlayerChoice& choice);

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
  // The context menu, as the player shows it.
  std::unique_ptr<QMenu> BuildMenu(QWidget* parent);

  // An entry of the shell's own, at the end of the menu; `action` gets the menu's parent.
  void AddMenuEntry(QString text, std::function<void(QWidget* parent)> action);

  void ChooseSynth();
  void ChooseAlsaPort(const std::string& address);
  void ChooseSoundFont(const std::string& path);

 private:
  void Save();
  std::shared_ptr<FluidSynthDevice> Synth();

  const QString settings_path_;
  PlayerChoice choice_;
  std::shared_ptr<FluidSynthDevice> synth_;
  std::shared_ptr<AlsaDevice> alsa_;
  std::vector<std::pair<QString, std::function<void(QWidget*)>>> entries_;
};

}  // namespace tessivo
