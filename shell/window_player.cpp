#include "window_player.h"

#include <QMetaObject>

#include "form1.h"

namespace tessivo {

SessionState WindowPlayer::State() {
  switch (form_.MediaPlayer1->Mode()) {
    case mpPlaying:
      return SessionState::kPlaying;
    case mpPaused:
      return SessionState::kPaused;
    case mpNotReady:
      return SessionState::kIdle;
    default:
      return form_.MediaPlayer1->PlayState() == TransportState::kEnded ? SessionState::kEnded
                                                                       : SessionState::kStopped;
  }
}

std::string WindowPlayer::SongPath() {
  return form_.MediaPlayer1->SongOpen() ? form_.MediaPlayer1->FileName() : std::string();
}

std::int64_t WindowPlayer::PositionMs() {
  return form_.MediaPlayer1->SongOpen() ? form_.MediaPlayer1->Position() : 0;
}

std::int64_t WindowPlayer::LengthMs() {
  return form_.MediaPlayer1->SongOpen() ? form_.MediaPlayer1->Length() : 0;
}

int WindowPlayer::ListedCount() {
  return form_.FileListBox1->ItemsCount();
}

std::string WindowPlayer::ListedFile(int index) {
  return form_.FileListBox1->ItemPath(index);
}

int WindowPlayer::Selected() {
  return form_.FileListBox1->ItemIndex();
}

void WindowPlayer::PlaySelected() {
  form_.PlaySelectedFile();
}

void WindowPlayer::PlayFile(int index) {
  form_.FileListBox1->SetItemIndex(index);
  form_.MediaPlayer1->Click(btPlay);
}

void WindowPlayer::Step(int step) {
  form_.MediaPlayer1->Click(step > 0 ? btNext : btPrev);
}

// Armed, so that the caption says Paused.
void WindowPlayer::Pause() {
  form_.RearmPlayer();
  form_.MediaPlayer1->Pause();
  form_.RearmPlayer();
}

// Armed for the caption. The Play's notification is taken at once by the time format, as
// every tick does, so that the song's end, however near, raises none and the next file
// follows.
void WindowPlayer::Resume() {
  form_.RearmPlayer();
  form_.MediaPlayer1->Play();
  form_.MediaPlayer1->SetTimeFormat(kTimeFormatMilliseconds);
  form_.RearmPlayer();
  // After the notification, which sets the bar's range anew.
  QMetaObject::invokeMethod(
      &form_, [form = &form_] { form->ShowPlayPlace(); }, Qt::QueuedConnection);
}

void WindowPlayer::Stop() {
  form_.MediaPlayer1->Click(btStop);
}

// The new place shows at once; the sound there is chased by the transport.
void WindowPlayer::SeekTo(std::int64_t ms) {
  form_.MediaPlayer1->SeekTo(ms);
  form_.ShowPlayPlace();
}

void WindowPlayer::SetGain(double gain) {
  form_.MediaPlayer1->SetVolume(gain);
}

void WindowPlayer::OpenPath(const std::string& path) {
  form_.OpenPath(path);
}

void WindowPlayer::SetTempo(int percent) {
  form_.MediaPlayer1->SetTempo(percent);
}

void WindowPlayer::SetTranspose(int semitones) {
  form_.MediaPlayer1->SetTranspose(semitones);
}

LoopResult WindowPlayer::SetLoop(std::optional<LoopSpan> loop) {
  return form_.MediaPlayer1->SetLoop(loop);
}

std::int64_t WindowPlayer::PositionMicros() {
  return form_.MediaPlayer1->PositionMicros();
}

}  // namespace tessivo
