// The playback loop's parts of the window's life: wiring the player, arming it at creation,
// stopping it at close.
#include <QMetaObject>

#include "analysis.h"
#include "device_choice.h"
#include "form1.h"
#include "handle_exception.h"
#include "playback_loop.h"
#include "playback_session.h"
#include "player_output.h"
#include "row_tooltips.h"
#include "song_card_tips.h"
#include "song_practice.h"
#include "song_state.h"
#include "window_player.h"

namespace tessivo {

void TForm1::ConnectPlayer() {
  FirstStepDone = 0;
  if (setup_.device_source) {
    MediaPlayer1->SetDeviceSource(setup_.device_source);
  } else {
    device_choice_ = std::make_unique<DeviceChoice>(PlayerConfigPath());
    device_choice_->AttachTo(MediaPlayer1);
    row_tooltips_->SetOutputSource([this] { return OutputOf(device_choice_->Current()); });
    device_choice_->SetNoticeSink([this](const std::exception& notice) {
      ShowNotice(QString::fromLocal8Bit(notice.what()));
    });
    device_choice_->SetSongSource([this] { return FileListBox1->FileName(); });
    // The song cards say whether a song's notes fit the voices the user gave the synthesizer.
    const auto polyphony = [this] {
      song_card_tips_->SetPolyphony(device_choice_->Choice().effects.polyphony);
    };
    polyphony();
    connect(device_choice_.get(), &DeviceChoice::SoundChosen, this, polyphony);
  }
  // The song the window has just analysed is played from the same bytes, on the same clock.
  MediaPlayer1->SetSongBytesSource([](const std::string& path, TMediaPlayer::ReadSong& song) {
    const std::span<const std::uint8_t> loaded = LoadedSongBytes(path.c_str());
    if (loaded.empty()) return false;
    song.bytes.assign(loaded.begin(), loaded.end());
    song.length_ms = Song.SongLengthMs;
    return true;
  });
  // Errors no handler can catch (a button's own action, a device failing late) are shown too.
  MediaPlayer1->SetErrorSink([](const std::exception& error) { HandleException(error); });
  // The sound output going away asks nothing: the song plays on once it is back.
  MediaPlayer1->SetNoticeSink(
      [this](const std::exception& notice) { ShowNotice(QString::fromLocal8Bit(notice.what())); });
  // Errors stop at the handlers, never crossing the control's signals. A click handler that
  // fails is skipped from there on, and the button's own action is part of it.
  connect(MediaPlayer1, &TMediaPlayer::OnClick, this, [this](TMPBtnType button, bool& do_default) {
    if (!RunHandler([&] { MediaPlayer1Click(MediaPlayer1, button, do_default); })) {
      do_default = false;
    }
  });
  connect(MediaPlayer1, &TMediaPlayer::OnNotify, this,
          [this] { RunHandler([&] { MediaPlayer1Notify(MediaPlayer1); }); });
}

// Whatever the player tells and whatever the loop's tick finds goes to the session, which
// tells its views; the list shown is its queue.
void TForm1::ConnectSession() {
  session_ = std::make_unique<PlaybackSession>(PlayerConfigPath());
  window_player_ = std::make_unique<WindowPlayer>(*this);
  session_->Attach(window_player_.get());
  ConnectPractice();
  PlaybackSession* session = session_.get();
  connect(MediaPlayer1, &TMediaPlayer::Opened, session, &PlaybackSession::PlayerOpened);
  for (auto signal : {&TMediaPlayer::OnNotify, &TMediaPlayer::Reported, &TMediaPlayer::Moved}) {
    connect(MediaPlayer1, signal, session, &PlaybackSession::PlayerReported);
  }
  connect(Timer1, &QTimer::timeout, session, &PlaybackSession::PlayerReported);
  connect(FileListBox1, &TListBox::currentRowChanged, session, &PlaybackSession::PlayerReported);
  // Once the handler that opened a song is done, what follows it is made ready; again whenever
  // what follows may have changed.
  const auto queue_following = [this] {
    QMetaObject::invokeMethod(
        this, [this] { RunHandler([this] { QueueFollowing(); }); }, Qt::QueuedConnection);
  };
  connect(MediaPlayer1, &TMediaPlayer::Opened, this, queue_following);
  connect(MediaPlayer1, &TMediaPlayer::Built, this, queue_following);
  connect(MediaPlayer1, &TMediaPlayer::Followed, this,
          [this] { RunHandler([this] { SongFollowed(); }); });
  connect(session, &PlaybackSession::RepeatChanged, this, queue_following);
  connect(session, &PlaybackSession::ShuffleChanged, this, queue_following);
  connect(session, &PlaybackSession::QueueUpdated, this, queue_following);
  QAbstractItemModel* files = FileListBox1->model();
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(files, signal, session, &PlaybackSession::ListChanged);
    connect(files, signal, this, queue_following);
  }
  connect(files, &QAbstractItemModel::modelReset, session, &PlaybackSession::ListChanged);
  connect(files, &QAbstractItemModel::modelReset, this, queue_following);
  connect(files, &QAbstractItemModel::layoutChanged, session, &PlaybackSession::ListChanged);
  connect(files, &QAbstractItemModel::layoutChanged, this, queue_following);
  connect(files, &QAbstractItemModel::dataChanged, session, &PlaybackSession::ListChanged);
  connect(files, &QAbstractItemModel::dataChanged, this, queue_following);
  connect(FileListBox1, &TFileListBox::Completed, session, &PlaybackSession::ListChanged);
  connect(FileListBox1, &TFileListBox::Completed, this, queue_following);
}

void TForm1::ArmPlayer() {
  RearmPlayer();
}

void TForm1::StopPlayerOnClose() {
  const TMPModes mode = MediaPlayer1->Mode();
  if (mode != mpPlaying && mode != mpPaused) return;
  // The song is left where it is heard.
  practice_->PlayerReported(true, false);
  AutoAdvanceArmed = false;
  MediaPlayer1->Stop();
  MediaPlayer1->Close();
  RearmPlayer();
}

}  // namespace tessivo
