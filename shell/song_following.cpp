// What follows the song that plays, made ready while it plays. Under repeat or shuffle the
// session decides, and the next song is queued on the device to start where this one ends,
// with no gap and no tick between; the window then shows it as the loop shows a song it
// starts. With both off the loop's tick starts the next file as ever, and its song is only
// built ahead, so that the tick finds it ready.
#include <QMetaObject>
#include <QScrollBar>

#include <stdexcept>

#include "analysis.h"
#include "form1.h"
#include "handle_exception.h"
#include "playback_loop.h"
#include "playback_session.h"
#include "song_state.h"

namespace tessivo {

void TForm1::QueueFollowing() {
  if (!MediaPlayer1->SongOpen() || MediaPlayer1->Song() == nullptr) return;
  // A list still being filled names no following song yet; its completion asks again.
  if (!FileListBox1->IsComplete()) {
    MediaPlayer1->QueueNext({});
    return;
  }
  // Nor does a list the queue is still taking in; QueueUpdated asks again.
  if (session_->Drives() && !session_->QueueUpToDate()) {
    MediaPlayer1->QueueNext({});
    return;
  }
  const int selected = FileListBox1->ItemIndex();
  const int count = FileListBox1->ItemsCount();
  if (!session_->Drives()) {
    MediaPlayer1->QueueNext({});
    const int next = session_->Following(selected, count);
    // Its Open says what is wrong with it, if anything, when the loop starts it.
    try {
      if (next != kNoFile) MediaPlayer1->Prepare(FileListBox1->ItemPath(next));
    } catch (const EMCIDeviceError&) {
    }
    return;
  }
  std::string first_fault;
  for (;;) {
    const int next = session_->Following(selected, count);
    if (next == kNoFile) {
      MediaPlayer1->QueueNext({});
      break;
    }
    const std::string path = FileListBox1->ItemPath(next);
    try {
      MediaPlayer1->QueueNext(path);
      break;
    } catch (const EMCIDeviceError& error) {
      // Passed over, and told once; the song that plays goes on meanwhile.
      if (session_->MarkUnplayable(path) && first_fault.empty()) first_fault = error.what();
    }
  }
  if (!first_fault.empty()) {
    QMetaObject::invokeMethod(
        this,
        [fault = std::move(first_fault)] { RunHandler([&] { throw EMCIDeviceError(fault); }); },
        Qt::QueuedConnection);
  }
}

// The queued song plays: the list selects it and the window shows it as OpenAndPlay and the
// Play's notification would.
void TForm1::SongFollowed() {
  const std::string& path = MediaPlayer1->FileName();
  // Found in the list itself: the session may still be taking a changed list in.
  FileListBox1->SetItemIndex(FileListBox1->ItemIndexOf(path));
  ShowSelectedFile();
  LoadSong(path.c_str());
  char caption[kCaptionSize];
  FormatCaption(MediaPlayer1->Mode(), Song.MaxPoly, caption);
  SetCaption(caption);
  MediaPlayer1->SetTimeFormat(kTimeFormatMilliseconds);
  ScrollBar1->setRange(0, MediaPlayer1->Length() / 1000);
  ScrollBar1->setValue(0);
  AutoAdvanceArmed = true;
}

}  // namespace tessivo
