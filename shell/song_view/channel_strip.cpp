/*
 * Lays out one row for each channel, with a colour swatch, a meter, mute and solo buttons and a
 * name, and passes state in both directions. Names, levels and the set of channels with notes come
 * in through the setters; any change of a button goes out through on_toggles as the complete mute
 * and solo sets. The child widgets belong to their Qt parent, so the raw pointers kept here are
 * not deleted by hand. Methods that take a channel use it as an index unchecked: it must be from 0
 * to kChannels - 1.
 */
#include "channel_strip.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "roll_raster.h"

namespace tessivo {

// A bar in the channel's colour, as long as its activity.
class ChannelMeter : public QWidget {
 public:
  ChannelMeter(int channel, QWidget* parent) : QWidget(parent), channel_(channel) {
    setFixedSize(56, 10);
  }
  void SetLevel(double level) {
    // SetLevels passes a level to every meter, so an unchanged one must not cause a repaint; a
    // meter resting at 0 costs nothing.
    if (level == level_) return;
    level_ = level;
    update();
  }
  double Level() const { return level_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(228, 228, 232));
    // Rounds to the nearest pixel: at a width of 56, a level of 0.01 gives 0.56 + 0.5, cut to 1
    // pixel, and a level of 1 fills the bar.
    const int filled = static_cast<int>(level_ * width() + 0.5);
    painter.fillRect(0, 0, filled, height(), QColor::fromRgba(ChannelColour(channel_)));
  }

 private:
  int channel_;
  double level_ = 0;
};

namespace {

QToolButton* ToggleButton(const QString& text, const QString& tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tip);
  button->setCheckable(true);
  button->setAutoRaise(false);
  button->setFixedSize(22, 20);
  // The Tab key reaches the button, but a click on it leaves the keyboard focus where it was.
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

}  // namespace

ChannelStrip::ChannelStrip(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);
  for (int channel = 0; channel < kChannels; ++channel) {
    // Channels count from 0 in the code and from 1 on screen, padded to two digits: 0 reads "01",
    // 9 reads "10".
    const QString number = QStringLiteral("%1").arg(channel + 1, 2, 10, QLatin1Char('0'));
    auto* swatch = new QLabel(this);
    swatch->setFixedSize(6, 18);
    // A label does not fill its own background by default; without this the colour set below would
    // not show.
    swatch->setAutoFillBackground(true);
    QPalette colours = swatch->palette();
    colours.setColor(QPalette::Window, QColor::fromRgba(ChannelColour(channel)));
    swatch->setPalette(colours);
    meters_[channel] = new ChannelMeter(channel, this);
    mute_[channel] = ToggleButton(tr("M"), tr("Mute channel %1").arg(number), this);
    solo_[channel] = ToggleButton(tr("S"), tr("Solo channel %1").arg(number), this);
    names_[channel] = new QLabel(this);
    names_[channel]->setFixedWidth(kNameWidth);
    // Otherwise the label would guess the format, and a name that looks like markup would be
    // rendered as rich text.
    names_[channel]->setTextFormat(Qt::PlainText);
    grid->addWidget(swatch, channel, 0);
    grid->addWidget(meters_[channel], channel, 1);
    grid->addWidget(mute_[channel], channel, 2);
    grid->addWidget(solo_[channel], channel, 3);
    grid->addWidget(names_[channel], channel, 4);
    connect(mute_[channel], &QToolButton::toggled, this, &ChannelStrip::Toggled);
    connect(solo_[channel], &QToolButton::toggled, this, &ChannelStrip::Toggled);
    // Comes after the label is made, since SetName writes to it; the number stands as the name
    // until another is set.
    SetName(channel, number + QLatin1Char('.'));
  }
  // The empty row below the last channel takes the spare height, which keeps the channel rows
  // packed at the top.
  grid->setRowStretch(kChannels, 1);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

// Reads all the buttons, not just the one that changed, so the sets sent out match what is on
// screen. Bit n stands for channel n: channels 0 and 3 muted give 1 + 8 = 9.
void ChannelStrip::Toggled() {
  ChannelToggles toggles;
  for (int channel = 0; channel < kChannels; ++channel) {
    if (mute_[channel]->isChecked()) toggles.muted |= static_cast<ChannelSet>(1u << channel);
    if (solo_[channel]->isChecked()) toggles.soloed |= static_cast<ChannelSet>(1u << channel);
  }
  if (on_toggles) on_toggles(toggles);
}

void ChannelStrip::SetName(int channel, const QString& name) {
  // The label may hold only a shortened text, so the full name is kept here for Name, and the
  // tooltip shows it too.
  full_names_[channel] = name;
  QLabel* label = names_[channel];
  label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, kNameWidth));
  label->setToolTip(name);
}

QString ChannelStrip::Name(int channel) const {
  return full_names_[channel];
}

void ChannelStrip::SetChannelsWithNotes(ChannelSet channels) {
  for (int channel = 0; channel < kChannels; ++channel) {
    // Only the name is greyed for a channel without notes; its buttons can still be pressed. The
    // shift binds tighter than the &, so this tests the channel's own bit.
    names_[channel]->setEnabled(channels >> channel & 1);
  }
}

void ChannelStrip::SetLevels(const std::array<double, kChannels>& levels) {
  for (int channel = 0; channel < kChannels; ++channel) meters_[channel]->SetLevel(levels[channel]);
}

double ChannelStrip::Level(int channel) const {
  return meters_[channel]->Level();
}

}  // namespace tessivo
