#include "song_picture.h"

#include <cstdio>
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

namespace {

constexpr std::size_t kWaitingPictures = 1;  // a newer song supersedes one not started

}  // namespace

SongPictureMaker::SongPictureMaker()
    : worker_(
          kWaitingPictures,
          [this](std::shared_ptr<const SongEvents>& song, std::stop_token) {
            Made(song, SongPicture::Make(song));
          },
          [this](std::shared_ptr<const SongEvents>& song, const char* what) {
            // The view shows the song without its roll and lyrics rather than none at all.
            std::fprintf(stderr, "tessivo: the song view could not draw the song: %s\n", what);
            auto empty = std::make_shared<SongPicture>();
            empty->song = song;
            Made(song, std::move(empty));
          }) {}

void SongPictureMaker::Request(std::shared_ptr<const SongEvents> song) {
  const bool in_place = !song || song->events.size() <= kMakeInPlaceEvents;
  std::shared_ptr<const SongPicture> made = in_place && song ? SongPicture::Make(song) : nullptr;
  {
    std::lock_guard lock(mutex_);
    requested_ = song;
    ready_ = std::move(made);
  }
  if (in_place) {
    worker_.DropWaiting();
  } else {
    worker_.Post(std::move(song));
  }
}

std::shared_ptr<const SongPicture> SongPictureMaker::Take() {
  std::lock_guard lock(mutex_);
  return std::exchange(ready_, nullptr);
}

void SongPictureMaker::Made(const std::shared_ptr<const SongEvents>& song,
                            std::shared_ptr<const SongPicture> picture) {
  std::lock_guard lock(mutex_);
  // Only the picture still wanted is kept; another song may have been asked for meanwhile.
  if (requested_ == song) ready_ = std::move(picture);
}

}  // namespace tessivo
