#pragma once
// The song view: a window of its own beside the main window, with the song that is open as a
// piano roll, the channel strip and the words in time. It only looks at the player, at display
// rate, and moves it only as the user asks (a seek, mute and solo); closing it leaves the
// player and the main window as they are.

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "channel_meters.h"
#include "channel_toggles.h"
#include "lyric_lines.h"
#include "playhead_clock.h"
#include "song_picture.h"

namespace tessivo {

class TMediaPlayer;
class RollWidget;
class ChannelStrip;
class LyricsWidget;

class SongViewWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kGeometryKey = "song-view/geometry";
  static constexpr int kStartWidth = 1000;
  static constexpr int kStartHeight = 600;
  // Frames while the song plays or something moves; a slower look while all stands still.
  static constexpr int kIdleFrameMs = 100;

  // `seek` moves the song to a song time as the main window's seeking keys do; the size and
  // place of the window are kept in the settings file at `settings_path`. `companion`, when
  // given, is the main window: this one closes with it.
  SongViewWindow(TMediaPlayer* player, std::function<void(std::int64_t micros)> seek,
                 QString settings_path, QWidget* companion = nullptr);
  ~SongViewWindow() override;

  // Called with a loop the mouse set on the roll (the player's loop shows as it is).
  std::function<void(LoopSpan loop)> on_loop;

  // Shows the window where it was last (the first time), or brings it to the front.
  void Open();
  // One frame: takes the song and where it stands from the player and shows them.
  void Frame();

  RollWidget* Roll() const { return roll_; }
  ChannelStrip* Strip() const { return strip_; }
  LyricsWidget* Lyrics() const { return lyrics_; }
  const SongPicture* Picture() const { return picture_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void SaveGeometry();
  void ShowPicture(std::shared_ptr<const SongPicture> picture);
  void ToggleChannels(ChannelToggles toggles);
  void ShowNames(std::int64_t playhead);
  void ShowTitles();
  std::int64_t Now() const;

  TMediaPlayer* player_;
  std::function<void(std::int64_t micros)> seek_;
  const QString settings_path_;
  bool placed_ = false;

  RollWidget* roll_ = nullptr;
  ChannelStrip* strip_ = nullptr;
  LyricsWidget* lyrics_ = nullptr;
  QTimer frames_;
  int frame_ms_ = 16;
  QElapsedTimer clock_;

  std::unique_ptr<SongPictureMaker> maker_;
  std::shared_ptr<const SongEvents> song_;  // the song asked for
  bool song_open_ = false;                  // and whether the player had one open then
  std::shared_ptr<const SongPicture> picture_;
  PlayheadClock playhead_;
  ChannelMeters meters_;
  std::array<int, 16> programs_shown_{};
};

}  // namespace tessivo
