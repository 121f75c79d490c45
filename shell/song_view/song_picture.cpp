/*
 * Builds what the view draws of a song, at once for a small song and on a worker thread for a
 * large one. Request leaves the song in next_ and wakes Run, which builds without holding the lock
 * and stores the result in ready_ for Take. The mutex guards the members both threads use.
 */
#include "song_picture.h"

#include <utility>

namespace tessivo {

std::shared_ptr<const SongPicture> SongPicture::Make(std::shared_ptr<const SongEvents> song) {
  auto picture = std::make_shared<SongPicture>();
  if (song) {
    picture->notes = RollNotes::Build(*song);
    const std::vector<LyricEvent> words = SongLyrics(*song);
    picture->lyrics = BuildLyricLines(words);
  }
  picture->song = std::move(song);
  return picture;
}

SongPictureMaker::SongPictureMaker() : thread_(&SongPictureMaker::Run, this) {}

SongPictureMaker::~SongPictureMaker() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so that Run cannot miss it between testing its condition and starting to
    // wait.
    quit_ = true;
    next_.reset();
  }
  wanted_.notify_one();
  thread_.join();
}

void SongPictureMaker::Request(std::shared_ptr<const SongEvents> song) {
  const bool in_place = !song || song->events.size() <= kMakeInPlaceEvents;
  std::shared_ptr<const SongPicture> made = in_place && song ? SongPicture::Make(song) : nullptr;
  {
    std::lock_guard lock(mutex_);
    requested_ = song;
    ready_ = std::move(made);
    // Overwrites a song still waiting, which is then never built.
    next_ = in_place ? nullptr : std::move(song);
  }
  if (!in_place) wanted_.notify_one();
}

std::shared_ptr<const SongPicture> SongPictureMaker::Take() {
  std::lock_guard lock(mutex_);
  return std::exchange(ready_, nullptr);
}

void SongPictureMaker::Run() {
  for (;;) {
    std::shared_ptr<const SongEvents> song;
    {
      std::unique_lock lock(mutex_);
      wanted_.wait(lock, [this] { return quit_ || next_ != nullptr; });
      if (quit_) return;
      song = std::exchange(next_, nullptr);
    }
    std::shared_ptr<const SongPicture> picture = SongPicture::Make(song);
    std::lock_guard lock(mutex_);
    // Only the picture still wanted is kept; another song may have been asked for meanwhile.
    if (requested_ == song) ready_ = std::move(picture);
  }
}

}  // namespace tessivo
