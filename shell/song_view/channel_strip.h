#pragma once
// One row per channel beside the roll: its colour, a meter of its activity, mute and solo, and
// the name of what it plays, as the main window's rows name it.

#include <QWidget>

#include <array>
#include <functional>

#include "channel_toggles.h"
#include "midi_rules.h"

class QLabel;
class QToolButton;

namespace tessivo {

class ChannelMeter;

class ChannelStrip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kChannels = midi::kChannelCount;
  static constexpr int kNameWidth = 190;

  explicit ChannelStrip(QWidget* parent = nullptr);

  // A press of M or S: what all of them say now.
  std::function<void(ChannelToggles toggles)> on_toggles;

  void SetName(int channel, const QString& name);
  // Channels that play no note in the song are shown faint.
  void SetChannelsWithNotes(ChannelSet channels);
  void SetLevels(const std::array<double, kChannels>& levels);

  QToolButton* MuteButton(int channel) const { return mute_[channel]; }
  QToolButton* SoloButton(int channel) const { return solo_[channel]; }
  QString Name(int channel) const;
  double Level(int channel) const;

 private:
  void Toggled();

  std::array<ChannelMeter*, kChannels> meters_{};
  std::array<QToolButton*, kChannels> mute_{};
  std::array<QToolButton*, kChannels> solo_{};
  std::array<QLabel*, kChannels> names_{};
  std::array<QString, kChannels> full_names_;
};

}  // namespace tessivo
