// The playback control loop: the player's buttons and notifications and the one-second timer,
// sharing four flags.
#include "playback_loop.h"

#include <cstdio>

#include "analysis.h"
#include "form1.h"
#include "handle_exception.h"
#include "playback_session.h"
#include "song_state.h"
#include "window_parts.h"

namespace tessivo {

const std::array<const char*, kModeCount> ModeNames = {
    "Not ready", "Stopped", "Playing", "Recording", "Seeking", "Paused", "Open"};

bool PlayPending = false;
bool AutoAdvanceArmed = false;
bool StopPending = false;
std::int32_t FirstStepDone = 0;

namespace {

constexpr std::int32_t kOneHourMs = 3'600'000;
constexpr std::int32_t kLastSegmentTested = 0xFFFE;

}  // namespace

void FormatPlayTime(std::int32_t p, std::int32_t length, char* out) {
  if (length < kOneHourMs) {
    std::snprintf(out, kPlayTimeSize, "%02d:%02d / %02d:%02d", p / 60, p % 60, length / 60000,
                  length / 1000 - 60 * (length / 60000));
    return;
  }
  const std::int32_t hours = length / 3'600'000;
  const std::int32_t minutes = length / 60000 - 60 * hours;
  std::snprintf(out, kPlayTimeSize, "%02d:%02d:%02d / %02d:%02d:%02d", p / 3600,
                p / 60 - 60 * (p / 3600), p % 60, hours, minutes,
                length / 1000 - 60 * minutes - 3600 * hours);
}

void FormatCaption(int mode, std::int32_t max_poly, char* out) {
  std::snprintf(out, kCaptionSize, "Tessivo...%s  [MaxPoly: %d ]", ModeNames[mode], max_poly);
}

void TForm1::ShowSelectedFile() {
  const std::string text = FileListBox1->FileName() + "  ";
  Panel1->setText(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
}

void TForm1::RearmPlayer() {
  MediaPlayer1->SetNotify(true);
  MediaPlayer1->SetWait(false);
}

// The time, the position bar and the caption as for a song of length 0: a player that could not
// open the file shows nothing of the song before it (LoadSong does the same for the rows).
void TForm1::ShowNoPlayback() {
  char time[kPlayTimeSize];
  FormatPlayTime(0, 0, time);
  Panel2->setText(QString::fromLatin1(time));
  ScrollBar1->setRange(0, 0);
  char caption[kCaptionSize];
  FormatCaption(MediaPlayer1->Mode(), Song.MaxPoly, caption);
  SetCaption(caption);
}

void TForm1::OpenAndPlay() {
  MediaPlayer1->SetDeviceType(dtSequencer);
  LoadSong(MediaPlayer1->FileName().c_str());
  try {
    MediaPlayer1->Open();
  } catch (...) {
    ShowNoPlayback();
    throw;  // the rest of the handler is skipped and the error shown, as before
  }
  MediaPlayer1->Play();
  RearmPlayer();
  AutoAdvanceArmed = true;
}

// Selects the file `step` places away, if there is one, and starts it at the next tick (the
// very first such press of the run also starts it at once).
void TForm1::StepSelection(int step) {
  FileListBox1->SetItemIndex(FileListBox1->ItemIndex() + step);
  MediaPlayer1->SetFileName(FileListBox1->FileName());
  ShowSelectedFile();
  if (FirstStepDone == 0) {
    FirstStepDone = 1;
    OpenAndPlay();
  }
  PlayPending = true;
}

void TForm1::MediaPlayer1Click(QObject* /*Sender*/, TMPBtnType Button, bool& /*DoDefault*/) {
  // A step needs the whole list: pressed while a big folder is read, it is taken once it is in.
  if ((Button == btPrev || Button == btNext) && !FileListBox1->IsComplete()) {
    FileListBox1->WhenComplete(this, [this, Button] {
      RunHandler([&] {
        bool do_default = true;
        MediaPlayer1Click(MediaPlayer1, Button, do_default);
      });
    });
    return;
  }
  switch (Button) {
    case btPlay:
      MediaPlayer1->SetFileName(FileListBox1->FileName());
      ShowSelectedFile();
      OpenAndPlay();
      break;
    case btPrev:
      if (FileListBox1->ItemIndex() > 0) StepSelection(-1);
      break;
    case btNext:
      if (FileListBox1->ItemIndex() < FileListBox1->ItemsCount() - 1) StepSelection(1);
      break;
    case btStop:
      break;
  }
}

void TForm1::MediaPlayer1Notify(QObject* /*Sender*/) {
  char caption[kCaptionSize];
  FormatCaption(MediaPlayer1->Mode(), Song.MaxPoly, caption);
  SetCaption(caption);
  if (MediaPlayer1->Mode() == mpPlaying) {
    MediaPlayer1->SetTimeFormat(kTimeFormatMilliseconds);
    const int seconds = MediaPlayer1->Length() / 1000;
    ScrollBar1->setRange(0, seconds);
    ScrollBar1->setValue(0);
  }
  // A stop by the user clears the mark at once: no file follows, and the window never waits.
  if (MediaPlayer1->Mode() == mpStopped) AutoAdvanceArmed = false;
  RearmPlayer();
}

// The position bar, the time text and the rows of the segment that holds the play position.
void TForm1::ShowPlayPlace() {
  ScrollBar1->setValue(MediaPlayer1->Position() / 1000);
  char time[kPlayTimeSize];
  FormatPlayTime(ScrollBar1->value(), MediaPlayer1->Length(), time);
  Panel2->setText(QString::fromLatin1(time));
  for (std::int32_t i = 0; i < Song.SegmentCount && i <= kLastSegmentTested; ++i) {
    const std::int32_t p = ScrollBar1->value();
    if (Song.SegmentStarts[i] <= p && p < Song.SegmentStarts[i + 1]) {
      if (i != Song.CurrentSegment) {
        Song.CurrentSegment = i;
        if (Window.ShowChannels) Window.ShowChannels(0);
      }
      break;
    }
  }
}

void TForm1::Timer1Timer(QObject* /*Sender*/) {
  if (StopPending) {
    AutoAdvanceArmed = false;
    StopPending = false;
    MediaPlayer1->Stop();
    RearmPlayer();
    return;
  }
  if (MediaPlayer1->Mode() == mpPlaying) {
    MediaPlayer1->SetTimeFormat(kTimeFormatMilliseconds);
    ShowPlayPlace();
    AutoAdvanceArmed = true;
  }
  // What follows needs the whole list: while a big folder is read, or while the session takes
  // a changed list in under repeat or shuffle, the step waits for a tick after it is in.
  if (MediaPlayer1->Mode() == mpStopped && AutoAdvanceArmed && FileListBox1->IsComplete() &&
      (!session_->Drives() || session_->QueueUpToDate())) {
    AutoAdvanceArmed = false;
    // The session answers what follows: with repeat and shuffle off, the list's next file.
    const int next = session_->Following(FileListBox1->ItemIndex(), FileListBox1->ItemsCount());
    if (next != kNoFile) {
      FileListBox1->SetItemIndex(next);
      MediaPlayer1->SetFileName(FileListBox1->FileName());
      ShowSelectedFile();
      PlayPending = true;
    } else {
      PlayPending = false;
      StopPending = true;
    }
  }
  if (PlayPending) {
    PlayPending = false;
    if (session_->Drives()) {
      StartFollowing();
    } else {
      OpenAndPlay();
    }
  }
}

// Under repeat or shuffle a file that cannot be played is passed over for the one that
// follows it, and the user is told of it once; when none can be played the player stops.
void TForm1::StartFollowing() {
  std::exception_ptr first_told;
  for (;;) {
    try {
      OpenAndPlay();
      break;
    } catch (const std::exception&) {
      const bool new_fault = session_->MarkUnplayable(MediaPlayer1->FileName());
      if (new_fault && !first_told) first_told = std::current_exception();
    }
    const int next = session_->Following(FileListBox1->ItemIndex(), FileListBox1->ItemsCount());
    if (next == kNoFile) break;
    FileListBox1->SetItemIndex(next);
    MediaPlayer1->SetFileName(FileListBox1->FileName());
    ShowSelectedFile();
  }
  if (first_told) std::rethrow_exception(first_told);
}

}  // namespace tessivo
