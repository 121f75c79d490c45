// The song view's parts of the main window: the key V and the player's menu open it; it seeks
// through the playback session, as the seeking keys do, and answers to the same keys.
#include "device_choice.h"
#include "form1.h"
#include "handle_exception.h"
#include "playback_session.h"
#include "song_practice.h"
#include "song_view_window.h"
#include "window_keys.h"

namespace tessivo {

void TForm1::ConnectSongView() {
  keys_->Add({Qt::Key_V, nullptr, false, [this] { ToggleSongView(); }});
  if (device_choice_) {
    device_choice_->AddMenuEntry(tr("Song view"), [this](QWidget*) { OpenSongView(); });
  }
}

void TForm1::OpenSongView() {
  if (!song_view_) {
    song_view_ = std::make_unique<SongViewWindow>(
        MediaPlayer1,
        [session = session_.get()](std::int64_t micros) {
          RunHandler([&] { session->SeekTo(micros / 1000); });
        },
        PlayerConfigPath(), this);
    song_view_->on_loop = [this](LoopSpan loop) { RunHandler([&] { practice_->SetLoop(loop); }); };
    // Its keys live as long as the window; the bindings are its children.
    WindowKeys keys(song_view_.get());
    BindPlayerKeys(keys);
    for (const QKeySequence& key : {QKeySequence(Qt::Key_V), QKeySequence(Qt::Key_Escape)}) {
      keys.Add({key, nullptr, false, [this] { song_view_->close(); }});
    }
  }
  song_view_->Open();
}

void TForm1::ToggleSongView() {
  if (song_view_ && song_view_->isVisible()) {
    song_view_->close();
    return;
  }
  OpenSongView();
}

}  // namespace tessivo
