// The queue over a folder of 100,000 files: how long the steps that run on the GUI thread take
// (the list taken in, shuffle turned on, a song's end answered and started, a new pass of the
// shuffle under repeat all, the list changed while a song plays, and again before that change
// is in), each against 100 ms, about where a pause starts to be seen. The session takes a
// changed list in a slice at each turn of the event loop (kListSliceTime): for those the
// longest slice is what the window feels, the whole beside it.
//
//   queue_bench [FILES]   (100000 by default)

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "listing_player.h"
#include "play_queue.h"
#include "playback_session.h"

namespace {

constexpr double kVisiblePauseMs = 100;

template <class Step>
double MillisecondsOf(Step&& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void Print(const char* what, double ms) {
  std::printf("%-58s %9.2f ms  %6.3f of a visible pause\n", what, ms, ms / kVisiblePauseMs);
}

void PrintTurns(const char* what, double longest, int turns, double whole) {
  std::printf("%-58s %9.2f ms  %6.3f of a visible pause (%d turns, %.0f ms in all)\n", what,
              longest, longest / kVisiblePauseMs, turns, whole);
}

// The list taken in as the session takes it: the longest turn, and all the turns together.
// With `changed_again`, the list changes to that one halfway (`turns_before` / 2), in a turn
// of its own as ListChanged comes, and that one is taken in. The turns taken.
int PrintSliced(const char* what, tessivo::PlayQueue& queue, const std::vector<std::string>& files,
                const std::vector<std::string>* changed_again = nullptr, int turns_before = 0) {
  double longest = 0;
  double whole = 0;
  int turns = 0;
  queue.StartFiles(static_cast<int>(files.size()));
  const std::vector<std::string>* taking = &files;
  const auto file = [&taking](int index) { return (*taking)[static_cast<std::size_t>(index)]; };
  for (bool done = false; !done; ++turns) {
    const double ms = MillisecondsOf([&] {
      if (changed_again && turns == turns_before / 2) {
        taking = changed_again;
        queue.StartFiles(static_cast<int>(taking->size()));
      }
      done = queue.TakeFiles(file, tessivo::kListSliceTime);
    });
    longest = std::max(longest, ms);
    whole += ms;
  }
  PrintTurns(what, longest, turns, whole);
  return turns;
}

// A song's end answered and the next song started, as the window's loop does it.
double PlayNext(tessivo::PlayQueue& queue) {
  return MillisecondsOf([&] {
    const int next = queue.Following(tessivo::kNoFile);
    if (next != tessivo::kNoFile) queue.Started(queue.Files()[static_cast<std::size_t>(next)]);
  });
}

// A player whose list the session reads, for the steps the session itself takes; a song of
// it plays.
class BenchPlayer final : public tessivo::ListingPlayer {
 public:
  explicit BenchPlayer(const std::vector<std::string>& files) : files_(files) {}
  tessivo::SessionState State() override { return tessivo::SessionState::kPlaying; }
  std::string SongPath() override { return files_.front(); }
  int ListedCount() override { return static_cast<int>(files_.size()); }
  std::string ListedFile(int index) override { return files_[static_cast<std::size_t>(index)]; }

 private:
  const std::vector<std::string>& files_;
};

// Shuffle turned on in the session of a list it has not read yet (repeat off, so nothing
// asked for it before): the key's own turn and each turn of the event loop after it until
// the queue holds the list.
void PrintSessionShuffle(const std::vector<std::string>& files) {
  tessivo::PlaybackSession session{QString()};
  BenchPlayer player(files);
  session.Attach(&player);
  session.PlayerOpened();
  session.ListChanged();
  double longest = MillisecondsOf([&] { session.SetShuffle(true); });
  double whole = longest;
  int turns = 1;
  for (; !session.QueueUpToDate(); ++turns) {
    const double ms = MillisecondsOf([] { QCoreApplication::sendPostedEvents(); });
    longest = std::max(longest, ms);
    whole += ms;
  }
  PrintTurns("shuffle turned on, the list not read yet: the longest turn", longest, turns, whole);
}

// The desktop's Next (a media key) in the session after the list changed, repeat and shuffle
// off: the buttons' step, which needs the list's length only.
void PrintSessionNext(const std::vector<std::string>& files) {
  tessivo::PlaybackSession session{QString()};
  BenchPlayer player(files);
  session.Attach(&player);
  session.PlayerOpened();
  session.ListChanged();
  QCoreApplication::sendPostedEvents();
  Print("the desktop's Next after the list changed (repeat off)",
        MillisecondsOf([&] { session.Next(); }));
}

}  // namespace

int main(int argc, char** argv) {
  int qt_argc = 1;
  QCoreApplication qt(qt_argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100'000;
  std::vector<std::string> files;
  files.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    files.push_back("/home/user/Music/MIDI/a folder of many songs/song " + std::to_string(i) +
                    ".mid");
  }
  std::printf("%d files\n", count);
  tessivo::PlayQueue queue;
  Print("the list taken in", MillisecondsOf([&] { queue.SetFiles(files); }));
  queue.Started(files[0]);
  queue.SetRepeat(tessivo::RepeatMode::kAll);
  Print("shuffle turned on", MillisecondsOf([&] { queue.SetShuffle(true); }));
  // The pass holds every file but the one that played when shuffle came on; the song's end
  // after its last starts the next pass.
  const int pass = count - 1;
  constexpr int kSongs = 1000;
  const int timed = std::min(kSongs, pass);
  double songs = 0;
  for (int i = 0; i < timed; ++i) songs += PlayNext(queue);
  Print("a song's end answered and the next started (each)", songs / std::max(timed, 1));
  double longest_song = 0;
  for (int i = timed; i < pass; ++i) longest_song = std::max(longest_song, PlayNext(queue));
  Print("the same, the rest of the pass: the longest", longest_song);
  Print("a new pass of the shuffle under repeat all (its first song)", PlayNext(queue));
  files.push_back("/home/user/Music/MIDI/a folder of many songs/a new song.mid");
  Print("the list changed while a song plays (one file added)",
        MillisecondsOf([&] { queue.SetFiles(files); }));
  files.pop_back();
  const int change_turns = PrintSliced("the same, in slices: the longest turn", queue, files);
  files.push_back("/home/user/Music/MIDI/a folder of many songs/a new song.mid");
  const std::vector<std::string> before_change = files;
  files.pop_back();
  PrintSliced("changed again halfway through that: the longest turn", queue, before_change, &files,
              change_turns);
  tessivo::PlayQueue fresh;
  fresh.SetRepeat(tessivo::RepeatMode::kAll);
  PrintSliced("the list taken in, in slices: the longest turn", fresh, files);
  for (std::string& path : files) path.insert(path.size() - 4, " again");
  PrintSliced("another list under shuffle, in slices: the longest", queue, files);
  Print("shuffle turned off and on again", MillisecondsOf([&] {
          queue.SetShuffle(false);
          queue.SetShuffle(true);
        }));
  PrintSessionShuffle(files);
  PrintSessionNext(files);
  return 0;
}
