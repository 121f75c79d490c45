/*
 * Loads and saves the player's choice as an INI file. Reading starts from the defaults and
 * replaces them only with what a small regular file holds, so a missing or odd file is no error.
 * Writing fills a temporary file in the same folder and renames it into place, so a failed save
 * leaves the earlier choice as it was.
 */
#include "player_choice.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>

namespace tessivo {
namespace {

constexpr const char* kDeviceKey = "player/device";
constexpr const char* kAlsaPortKey = "player/alsa-port";
constexpr const char* kSoundFontKey = "player/soundfont";
constexpr const char* kAudioBufferKey = "player/audio-buffer-ms";
// From what the sound server can keep up with at all to what still starts promptly.
constexpr int kMinAudioBufferMs = 10;
constexpr int kMaxAudioBufferMs = 2000;

QString FromLocal(const std::string& text) {
  return QString::fromLocal8Bit(text);
}
std::string ToLocal(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

// Asked without opening the file: opening a pipe would wait for a writer.
bool SmallRegularFile(const QString& path) {
  struct stat info {};
  // A path that cannot be examined counts as unfit, like a folder or a pipe; a link is judged by
  // what it points to.
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_size <= kPlayerChoiceMaxBytes;
}

}  // namespace

QString PlayerChoicePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/tessivo/player.conf";
}

PlayerChoice ReadPlayerChoice(const QString& path) {
  PlayerChoice choice;
  if (!SmallRegularFile(path)) return choice;
  const QSettings settings(path, QSettings::IniFormat);
  // Any other value, or none, leaves the synthesizer chosen.
  if (settings.value(kDeviceKey).toString() == "alsa") choice.device = PlayerChoice::Device::kAlsa;
  choice.alsa_port = ToLocal(settings.value(kAlsaPortKey).toString());
  choice.soundfont = ToLocal(settings.value(kSoundFontKey).toString());
  bool number = false;
  const int buffer_ms = settings.value(kAudioBufferKey).toInt(&number);
  // Text that is no number keeps the default of 180; a number out of range is pulled in, so 5
  // becomes 10 and 5000 becomes 2000.
  if (number) choice.audio_buffer_ms = std::clamp(buffer_ms, kMinAudioBufferMs, kMaxAudioBufferMs);
  return choice;
}

bool WritePlayerChoice(const QString& path, const PlayerChoice& choice) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) return false;
  // Written beside it and renamed over it: the old file is never read, whatever it has become.
  QTemporaryFile fresh(folder + "/.player.conf.XXXXXX");
  if (!fresh.open()) return false;
  fresh.close();
  {
    QSettings settings(fresh.fileName(), QSettings::IniFormat);
    settings.setValue(kDeviceKey, choice.device == PlayerChoice::Device::kAlsa ? "alsa" : "synth");
    settings.setValue(kAlsaPortKey, FromLocal(choice.alsa_port));
    settings.setValue(kSoundFontKey, FromLocal(choice.soundfont));
    settings.setValue(kAudioBufferKey, choice.audio_buffer_ms);
    // Forces the write now, so that status() tells of a failure before the old file is replaced.
    settings.sync();
    if (settings.status() != QSettings::NoError) return false;
  }
  return std::rename(QFile::encodeName(fresh.fileName()).constData(),
                     QFile::encodeName(path).constData()) == 0;
}

}  // namespace tessivo
