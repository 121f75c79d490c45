#include "player_choice.h"

#include <algorithm>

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

}  // namespace

PlayerChoice ReadPlayerChoice(const QString& path) {
  const PlayerConfigValues values = ReadPlayerConfig(path);
  PlayerChoice choice;
  if (values.value(kDeviceKey).toString() == "alsa") choice.device = PlayerChoice::Device::kAlsa;
  choice.alsa_port = ToLocal(values.value(kAlsaPortKey).toString());
  choice.soundfont = ToLocal(values.value(kSoundFontKey).toString());
  bool number = false;
  const int buffer_ms = values.value(kAudioBufferKey).toInt(&number);
  if (number) choice.audio_buffer_ms = std::clamp(buffer_ms, kMinAudioBufferMs, kMaxAudioBufferMs);
  return choice;
}

bool WritePlayerChoice(const QString& path, const PlayerChoice& choice) {
  return UpdatePlayerConfig(
      path, {{kDeviceKey, choice.device == PlayerChoice::Device::kAlsa ? "alsa" : "synth"},
             {kAlsaPortKey, FromLocal(choice.alsa_port)},
             {kSoundFontKey, FromLocal(choice.soundfont)},
             {kAudioBufferKey, choice.audio_buffer_ms}});
}

}  // namespace tessivo
