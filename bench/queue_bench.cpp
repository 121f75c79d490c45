// The queue over a folder of 100,000 files: how long the steps that run on the GUI thread take
// (the list taken in, shuffle turned on, a song's end answered and started, the list changed
// while a song plays), each against 100 ms, about where a pause starts to be seen. The session
// takes a changed list in a slice at each turn of the event loop (kListSliceTime): for those
// the longest slice is what the window feels, the whole beside it.
//
//   queue_bench [FILES]   (100000 by default)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
  std::printf("%-52s %9.2f ms  %6.3f of a visible pause\n", what, ms, ms / kVisiblePauseMs);
}

// The list taken in as the session takes it: the longest turn, and all the turns together.
void PrintSliced(const char* what, tessivo::PlayQueue& queue,
                 const std::vector<std::string>& files) {
  double longest = 0;
  double whole = 0;
  int turns = 0;
  queue.StartFiles(static_cast<int>(files.size()));
  const auto file = [&files](int index) { return files[static_cast<std::size_t>(index)]; };
  for (bool done = false; !done; ++turns) {
    const double ms =
        MillisecondsOf([&] { done = queue.TakeFiles(file, tessivo::kListSliceTime); });
    longest = std::max(longest, ms);
    whole += ms;
  }
  std::printf("%-52s %9.2f ms  %6.3f of a visible pause (%d turns, %.0f ms in all)\n", what,
              longest, longest / kVisiblePauseMs, turns, whole);
}

}  // namespace

int main(int argc, char** argv) {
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
  constexpr int kSongs = 1000;
  const double songs = MillisecondsOf([&] {
    for (int i = 0; i < kSongs; ++i)
      queue.Started(queue.Files()[queue.Following(tessivo::kNoFile)]);
  });
  Print("a song's end answered and the next started (each)", songs / kSongs);
  files.push_back("/home/user/Music/MIDI/a folder of many songs/a new song.mid");
  Print("the list changed while a song plays (one file added)",
        MillisecondsOf([&] { queue.SetFiles(files); }));
  files.pop_back();
  PrintSliced("the same, in slices: the longest turn", queue, files);
  tessivo::PlayQueue fresh;
  fresh.SetRepeat(tessivo::RepeatMode::kAll);
  PrintSliced("the list taken in, in slices: the longest turn", fresh, files);
  for (std::string& path : files) path.insert(path.size() - 4, " again");
  PrintSliced("another list under shuffle, in slices: the longest", queue, files);
  Print("a new pass of the shuffle", MillisecondsOf([&] {
          queue.SetShuffle(false);
          queue.SetShuffle(true);
        }));
  return 0;
}
