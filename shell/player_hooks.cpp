// The playback loop's parts of the window's life: wiring the player, arming it at creation,
// stopping it at close.
#include "analysis.h"
#include "device_choice.h"
#include "form1.h"
#include "handle_exception.h"
#include "playback_loop.h"
#include "player_output.h"
#include "row_tooltips.h"
#include "song_state.h"

namespace tessivo {

void TForm1::ConnectPlayer() {
  FirstStepDone = 0;
  if (setup_.device_source) {
    MediaPlayer1->SetDeviceSource(setup_.device_source);
  } else {
    device_choice_ = std::make_unique<DeviceChoice>(PlayerConfigPath());
    device_choice_->AttachTo(MediaPlayer1);
    row_tooltips_->SetOutputSource([this] { return OutputOf(device_choice_->Current()); });
    device_choice_->SetNoticeSink([](const std::exception& notice) { HandleException(notice); });
    device_choice_->SetSongSource([this] { return FileListBox1->FileName(); });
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

void TForm1::ArmPlayer() {
  RearmPlayer();
}

void TForm1::StopPlayerOnClose() {
  const TMPModes mode = MediaPlayer1->Mode();
  if (mode != mpPlaying && mode != mpPaused) return;
  AutoAdvanceArmed = false;
  MediaPlayer1->Stop();
  MediaPlayer1->Close();
  RearmPlayer();
}

}  // namespace tessivo
