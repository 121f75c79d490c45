#pragma once
// Everything the song view draws of one song, made once from its events: the piano roll's
// notes and the lyric lines. A large song is made on a thread of its own, so that the view
// never holds up the window.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "job_worker.h"
#include "lyric_lines.h"
#include "roll_notes.h"
#include "song_events.h"

namespace tessivo {

struct SongPicture {
  std::shared_ptr<const SongEvents> song;  // the player's own events, shared, never copied
  RollNotes notes;
  std::vector<LyricLine> lyrics;

  static std::shared_ptr<const SongPicture> Make(std::shared_ptr<const SongEvents> song);
};

class SongPictureMaker {
 public:
  // Songs of up to this many events are made at once, within Request.
  static constexpr std::size_t kMakeInPlaceEvents = 100'000;

  SongPictureMaker();
  ~SongPictureMaker() = default;  // waits for a picture in the making
  SongPictureMaker(const SongPictureMaker&) = delete;
  SongPictureMaker& operator=(const SongPictureMaker&) = delete;

  // The picture of `song` is wanted (none for null); one asked for earlier and not ready yet
  // is not.
  void Request(std::shared_ptr<const SongEvents> song);
  // The picture asked for last, once it is ready (once); null before.
  std::shared_ptr<const SongPicture> Take();

 private:
  void Made(const std::shared_ptr<const SongEvents>& song,
            std::shared_ptr<const SongPicture> picture);

  std::mutex mutex_;
  std::shared_ptr<const SongEvents> requested_;  // the song whose picture is wanted
  std::shared_ptr<const SongPicture> ready_;
  JobWorker<std::shared_ptr<const SongEvents>> worker_;  // last: it works on the members above
};

}  // namespace tessivo
