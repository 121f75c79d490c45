#include "player_choice.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tessivo {
namespace {

constexpr const char* kDeviceKey = "player/device";
constexpr const char* kAlsaPortKey = "player/alsa-port";
constexpr const char* kSoundFontKey = "player/soundfont";

QString FromLocal(const std::string& text) {
  return QString::fromLocal8Bit(text);
}
std::string ToLocal(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

}  // namespace

QString PlayerChoicePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/tessivo/player.conf";
}

PlayerChoice ReadPlayerChoice(const QString& path) {
  const QSettings settings(path, QSettings::IniFormat);
  PlayerChoice choice;
  if (settings.value(kDeviceKey).toString() == "alsa") choice.device = PlayerChoice::Device::kAlsa;
  choice.alsa_port = ToLocal(settings.value(kAlsaPortKey).toString());
  choice.soundfont = ToLocal(settings.value(kSoundFontKey).toString());
  return choice;
}

bool WritePlayerChoice(const QString& path, const PlayerChoice& choice) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSettings settings(path, QSettings::IniFormat);
  settings.setValue(kDeviceKey, choice.device == PlayerChoice::Device::kAlsa ? "alsa" : "synth");
  settings.setValue(kAlsaPortKey, FromLocal(choice.alsa_port));
  settings.setValue(kSoundFontKey, FromLocal(choice.soundfont));
  settings.sync();
  return settings.status() == QSettings::NoError;
}

}  // namespace tessivo
