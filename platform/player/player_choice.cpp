/*
 * Translates between the key and value map of the configuration file and a PlayerChoice. Reading
 * takes one snapshot of the file and converts it value by value, falling back to a default where a
 * value is absent or unreadable; writing sends the whole choice as one update. The synthesizer's
 * effects pass through Clamped in both directions, and strings through ToLocal on the way in and
 * FromLocal on the way out.
 */
#include "player_choice.h"

#include <QStringList>

#include <algorithm>
#include <limits>

#include "local_text.h"

namespace tessivo {
namespace {

constexpr const char* kDeviceKey = "player/device";
constexpr const char* kAlsaPortKey = "player/alsa-port";
// The stack, top first; beside it the one SoundFont older players read, its General MIDI base.
constexpr const char* kSoundFontsKey = "player/soundfonts";
constexpr const char* kSoundFontKey = "player/soundfont";
constexpr const char* kAudioBufferKey = "player/audio-buffer-ms";
constexpr const char* kReverbKey = "synth/reverb";
constexpr const char* kReverbLevelKey = "synth/reverb-level";
constexpr const char* kChorusKey = "synth/chorus";
constexpr const char* kChorusLevelKey = "synth/chorus-level";
constexpr const char* kGainKey = "synth/gain";
constexpr const char* kPolyphonyKey = "synth/polyphony";
// From what the sound server can keep up with at all to what still starts promptly.
constexpr int kMinAudioBufferMs = 10;
constexpr int kMaxAudioBufferMs = 2000;

// Compares text because the file gives its values back as text; an absent key is an empty string
// and so takes the fallback, as does a word like "yes".
bool BoolValue(const QVariant& value, bool fallback) {
  const QString text = value.toString().trimmed().toLower();
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return fallback;
}

double NumberValue(const QVariant& value, double fallback) {
  bool number = false;
  const double read = value.toString().trimmed().toDouble(&number);
  return number ? read : fallback;
}

// Parsed in 64 bits so that a number too big for int lands on the nearest end: 3000000000 becomes
// 2147483647. One that does not fit 64 bits either fails to parse and gives the fallback.
int WholeValue(const QVariant& value, int fallback) {
  bool number = false;
  const qlonglong read = value.toString().trimmed().toLongLong(&number);
  if (!number) return fallback;
  return static_cast<int>(std::clamp<qlonglong>(read, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

std::vector<std::string> StackValue(const PlayerConfigValues& values) {
  std::vector<std::string> stack;
  // The presence of the key decides, not its content: a list that is there but empty hides the
  // older key.
  if (!values.contains(kSoundFontsKey)) {
    if (const QString one = values.value(kSoundFontKey).toString(); !one.isEmpty()) {
      stack.push_back(ToLocal(one));
    }
    return stack;
  }
  // A list of one entry comes back from an INI file as a plain string, which toStringList turns
  // into a list again.
  for (const QString& path : values.value(kSoundFontsKey).toStringList()) {
    if (!path.isEmpty()) stack.push_back(ToLocal(path));
  }
  return stack;
}

SynthEffects EffectsValue(const PlayerConfigValues& values) {
  const SynthEffects defaults;
  SynthEffects effects;
  effects.reverb = BoolValue(values.value(kReverbKey), defaults.reverb);
  effects.reverb_level = NumberValue(values.value(kReverbLevelKey), defaults.reverb_level);
  effects.chorus = BoolValue(values.value(kChorusKey), defaults.chorus);
  effects.chorus_level = NumberValue(values.value(kChorusLevelKey), defaults.chorus_level);
  effects.gain = NumberValue(values.value(kGainKey), defaults.gain);
  effects.polyphony = WholeValue(values.value(kPolyphonyKey), defaults.polyphony);
  return Clamped(effects);
}

}  // namespace

PlayerChoice ReadPlayerChoice(const QString& path) {
  const PlayerConfigValues values = ReadPlayerConfig(path);
  PlayerChoice choice;
  // Any other text, or none, leaves the synthesizer chosen.
  if (values.value(kDeviceKey).toString() == "alsa") choice.device = PlayerChoice::Device::kAlsa;
  choice.alsa_port = ToLocal(values.value(kAlsaPortKey).toString());
  choice.soundfonts = StackValue(values);
  choice.effects = EffectsValue(values);
  bool number = false;
  const int buffer_ms = values.value(kAudioBufferKey).toInt(&number);
  // 5 becomes 10 and 5000 becomes 2000, while text that is no number leaves the default of 180.
  if (number) choice.audio_buffer_ms = std::clamp(buffer_ms, kMinAudioBufferMs, kMaxAudioBufferMs);
  return choice;
}

bool WritePlayerChoice(const QString& path, const PlayerChoice& choice) {
  QStringList stack;
  for (const std::string& soundfont : choice.soundfonts) stack << FromLocal(soundfont);
  const SynthEffects effects = Clamped(choice.effects);
  // One call means one replacement of the file, so a reader meets the old choice or the new one,
  // not a mixture. For an empty stack the null QVariant removes the list key, and the older key
  // must be emptied too, or StackValue would bring its SoundFont back.
  return UpdatePlayerConfig(
      path, {{kDeviceKey, choice.device == PlayerChoice::Device::kAlsa ? "alsa" : "synth"},
             {kAlsaPortKey, FromLocal(choice.alsa_port)},
             // The default stack is no stack: the legacy key left empty says the same.
             {kSoundFontsKey, stack.isEmpty() ? QVariant() : QVariant(stack)},
             {kSoundFontKey, stack.isEmpty() ? QString() : stack.back()},
             {kAudioBufferKey, choice.audio_buffer_ms},
             {kReverbKey, effects.reverb},
             {kReverbLevelKey, effects.reverb_level},
             {kChorusKey, effects.chorus},
             {kChorusLevelKey, effects.chorus_level},
             {kGainKey, effects.gain},
             {kPolyphonyKey, effects.polyphony}});
}

}  // namespace tessivo
