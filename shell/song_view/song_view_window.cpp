/*
 * Draws the player's open song frame by frame. A timer runs Frame, which compares the player's
 * song with the one last asked for, requests a picture of a new one and swaps it in through
 * ShowPicture once the maker hands it over. With a picture in place, a frame passes the playhead,
 * levels, lyric place and channel names on to the widgets. The maker lives from showEvent until
 * the window is closed, and Frame does nothing without it. The user's seeks, loops and channel
 * toggles come back through the callbacks set in the constructor.
 */
#include "song_view_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

#include "channel_strip.h"
#include "lyrics_widget.h"
#include "media_player.h"
#include "player_config.h"
#include "roll_widget.h"
#include "show_channels.h"
#include "song_titles.h"
#include "variation_names.h"

namespace tessivo {
namespace {

// Must differ from whatever ProgramAt can return, kNoProgramKnown included, or ShowNames would
// take the channel's name as already shown.
constexpr int kNotShown = -2;  // no name shown yet for the channel

// A channel's row without a program: its number alone, as the rows would begin.
QString ChannelNumber(int channel) {
  // Counts from one and pads to two digits: channel 0 gives "01.", channel 15 "16.".
  return QStringLiteral("%1.").arg(channel + 1, 2, 10, QLatin1Char('0'));
}

// The tempo and transposition when they are not the song's own.
QString PracticeBadge(int tempo, int transpose) {
  QStringList parts;
  if (tempo != kNormalTempoPercent) parts << SongViewWindow::tr("Tempo %1 %").arg(tempo);
  // QString::number writes a minus but no plus, so the plus is added here: 2 reads "+2", -3 reads
  // "-3". With neither part the badge is an empty string.
  if (transpose != 0) {
    parts << SongViewWindow::tr("Transpose %1")
                 .arg(transpose > 0 ? "+" + QString::number(transpose)
                                    : QString::number(transpose));
  }
  return parts.join("   ");
}

}  // namespace

SongViewWindow::SongViewWindow(TMediaPlayer* player, std::function<void(std::int64_t micros)> seek,
                               QString settings_path, QWidget* companion)
    : player_(player), seek_(std::move(seek)), settings_path_(std::move(settings_path)) {
  setWindowTitle(tr("Song view"));
  setObjectName(QStringLiteral("SongView"));

  strip_ = new ChannelStrip(this);
  roll_ = new RollWidget(this);
  lyrics_ = new LyricsWidget(this);
  lyrics_->hide();
  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  right->addWidget(roll_, 1);
  right->addWidget(lyrics_);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(strip_);
  layout->addLayout(right, 1);

  // Both callbacks run a frame at once, as the next one may be up to kIdleFrameMs away while the
  // song stands still. Either target may be unset.
  roll_->on_seek = [this](std::int64_t micros) {
    if (seek_) seek_(micros);
    Frame();
  };
  roll_->on_loop = [this](LoopSpan loop) {
    if (on_loop) on_loop(loop);
    Frame();
  };
  strip_->on_toggles = [this](ChannelToggles toggles) { ToggleChannels(toggles); };
  programs_shown_.fill(kNotShown);

  frames_.setTimerType(Qt::PreciseTimer);
  connect(&frames_, &QTimer::timeout, this, &SongViewWindow::Frame);
  clock_.start();
  if (companion) companion->installEventFilter(this);
}

SongViewWindow::~SongViewWindow() = default;

std::int64_t SongViewWindow::Now() const {
  return clock_.nsecsElapsed() / 1000;
}

void SongViewWindow::Open() {
  if (!placed_) {
    placed_ = true;
    // Only the first Open restores the stored place; later ones keep what the widget has. Nothing
    // stored, or bytes Qt rejects, gives the start size.
    if (!restoreGeometry(ReadPlayerConfigValue(settings_path_, kGeometryKey).toByteArray())) {
      resize(kStartWidth, kStartHeight);
    }
  }
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void SongViewWindow::SaveGeometry() {
  // Without an Open the geometry was never restored, and saving it would overwrite the stored one.
  if (!placed_) return;
  UpdatePlayerConfig(settings_path_, {{kGeometryKey, saveGeometry()}});
}

void SongViewWindow::closeEvent(QCloseEvent* event) {
  SaveGeometry();
  event->accept();
}

// The main window going closes this one too, so that the program ends with it.
bool SongViewWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close && isVisible()) close();
  return QWidget::eventFilter(watched, event);
}

void SongViewWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const QScreen* shown_on = screen();
  const double rate = shown_on ? shown_on->refreshRate() : 60.0;
  // Rounded down so that the timer does not lag behind the display: 60 Hz gives 16 ms, 144 Hz
  // gives 6. A reported rate of 0 counts as 1 Hz and ends at the limit of 40.
  frame_ms_ = std::clamp(static_cast<int>(std::floor(1000.0 / std::max(rate, 1.0))), 4, 40);
  // Comes before Frame, which returns at once without a maker. After a minimise the old maker is
  // still here; after a close a new one starts.
  if (!maker_) maker_ = std::make_unique<SongPictureMaker>();
  Frame();
  frames_.start(frame_ms_);
}

// Minimised, the view draws nothing; closed, it holds nothing either.
void SongViewWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  frames_.stop();
  // A spontaneous hide comes from the window system, as when minimising, and keeps the song and
  // picture for the return.
  if (event->spontaneous()) return;
  maker_.reset();
  song_.reset();
  // Cleared before ShowPicture, which would otherwise tell the roll that an open song's picture is
  // still to come.
  song_open_ = false;
  ShowPicture(nullptr);
}

void SongViewWindow::ShowPicture(std::shared_ptr<const SongPicture> picture) {
  picture_ = std::move(picture);
  roll_->SetPicture(picture_, song_open_ && picture_ == nullptr);
  const bool words = picture_ && !picture_->lyrics.empty();
  // The widget is handed a pointer to lines that picture_ owns, or null when the song has no
  // words.
  lyrics_->SetLines(words ? &picture_->lyrics : nullptr);
  lyrics_->setVisible(words);
  meters_.Reset();
  programs_shown_.fill(kNotShown);
  strip_->SetChannelsWithNotes(picture_ ? picture_->notes.ChannelsWithNotes() : kAllChannels);
  strip_->SetLevels({});
  if (!picture_) {
    // Without a picture Frame does not reach ShowNames, so the bare numbers are written here.
    for (int channel = 0; channel < midi::kChannelCount; ++channel)
      strip_->SetName(channel, ChannelNumber(channel));
  }
}

void SongViewWindow::Frame() {
  if (!maker_) return;
  const std::shared_ptr<const SongEvents> song = player_->Song();
  // Comparing pointers is enough: song_ keeps the old song alive, so a new one cannot turn up at
  // the same address.
  if (song != song_ || player_->SongOpen() != song_open_) {
    song_ = song;
    song_open_ = player_->SongOpen();
    ShowTitles();
    maker_->Request(song_);
    // Has to come before Take: a small song is made within Request, and its picture is then shown
    // in this same frame.
    ShowPicture(nullptr);
  }
  if (std::shared_ptr<const SongPicture> made = maker_->Take()) ShowPicture(std::move(made));

  const ChannelSet audible = player_->AudibleChannels();
  roll_->SetAudible(audible);
  const std::int64_t now = Now();
  const bool running = player_->Advancing();
  const std::int64_t playhead =
      playhead_.Update(player_->PositionMicros(), running, now, player_->Tempo());
  bool moving = running || roll_->Dragging();
  if (picture_ && picture_->song) {
    roll_->SetPlayhead(playhead);
    roll_->SetPractice(player_->Loop(), PracticeBadge(player_->Tempo(), player_->Transpose()));
    meters_.Follow(*picture_->song, playhead, now, audible);
    std::array<double, 16> levels{};
    for (int channel = 0; channel < midi::kChannelCount; ++channel)
      levels[channel] = meters_.Level(channel, now);
    strip_->SetLevels(levels);
    // Meters still falling after the song stops keep the full frame rate until they rest.
    moving = moving || meters_.Active(now);
    lyrics_->SetPlace(FindLyricPlace(picture_->lyrics, playhead));
    ShowNames(playhead);
  }
  const int interval = moving ? frame_ms_ : kIdleFrameMs;
  // Setting the interval restarts a running timer, so it is done only on a change.
  if (frames_.isActive() && frames_.interval() != interval) frames_.setInterval(interval);
}

// A RIFF MIDI file's own title and artist in the window's title.
void SongViewWindow::ShowTitles() {
  const SongTitles titles = song_ && song_open_ ? LoadedSongTitles(song_->path) : SongTitles{};
  QStringList parts;
  for (const std::string* text : {&titles.title, &titles.artist}) {
    // A missing part leaves no dash behind: with an artist alone the title is the artist, a dash
    // and "Song view".
    if (!text->empty()) parts << QString::fromStdString(*text);
  }
  parts << tr("Song view");
  setWindowTitle(parts.join(QStringLiteral(" \u2013 ")));
}

// The name of what each channel plays at the playhead, as the main window's rows name it.
void SongViewWindow::ShowNames(std::int64_t playhead) {
  for (int channel = 0; channel < midi::kChannelCount; ++channel) {
    const int program = picture_->notes.ProgramAt(channel, playhead);
    // Runs for every channel in each frame with a picture, so the strip is touched only where the
    // program has changed. The caller makes sure that picture_ is set.
    if (program == programs_shown_[channel]) continue;
    programs_shown_[channel] = program;
    if (program == kNoProgramKnown) {
      strip_->SetName(channel, ChannelNumber(channel));
      continue;
    }
    char text[kRowTextSize];
    FormatChannelRow(text, channel, program);
    strip_->SetName(channel, QString::fromLatin1(text));
  }
}

void SongViewWindow::ToggleChannels(ChannelToggles toggles) {
  player_->SetAudibleChannels(toggles.Audible());
  // The roll is told directly, without waiting for the next frame.
  roll_->SetAudible(toggles.Audible());
}

}  // namespace tessivo
