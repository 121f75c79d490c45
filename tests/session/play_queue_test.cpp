// What follows under repeat and shuffle, walked as the window's loop walks it: a song starts,
// it ends, the queue answers, a file that cannot be played is passed over (and told once) when
// repeat or shuffle decide, and the list may change while a song plays.
#include "play_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tessivo {
namespace {

constexpr std::uint64_t kSeed = 25;

std::vector<std::string> Files(std::initializer_list<const char*> names) {
  std::vector<std::string> files;
  for (const char* name : names) files.push_back(std::string("/songs/") + name + ".mid");
  return files;
}

std::string Name(const std::string& path) {
  return path.substr(7, path.size() - 11);
}

// The loop over a queue: what played, in order, and what the user was told of.
struct Walk {
  std::vector<std::string> played;
  std::vector<std::string> told;    // unplayable files, as reported
  std::vector<std::string> failed;  // every failed try, reported or not
};

// Starts `first` and lets songs end by themselves `songs` times (or until nothing follows).
// `change` runs once, after `change_after` songs have started, while that song plays.
Walk PlayThrough(PlayQueue& queue, int first, int songs, const std::set<std::string>& unplayable,
                 int change_after = -1, const std::function<void(PlayQueue&)>& change = {}) {
  Walk walk;
  int selected = first;
  int tries = 0;
  while (selected != kNoFile && static_cast<int>(walk.played.size()) < songs && tries++ < 100) {
    const std::string path = queue.Files()[selected];
    if (unplayable.contains(Name(path))) {
      walk.failed.push_back(Name(path));
      if (queue.MarkUnplayable(path)) walk.told.push_back(Name(path));
      // With repeat and shuffle off the loop tries no further.
      if (!queue.Drives()) break;
    } else {
      queue.Started(path);
      walk.played.push_back(Name(path));
      if (static_cast<int>(walk.played.size()) == change_after) {
        change(queue);
        // The list keeps the selection on the file while it is there.
        selected = queue.IndexOf(path);
      }
    }
    selected = queue.Following(selected);
  }
  return walk;
}

std::vector<std::string> Names(std::initializer_list<const char*> names) {
  return {names.begin(), names.end()};
}

// Each pass of `pass` songs holds every file of `files` once.
void ExpectPasses(const std::vector<std::string>& played, const std::vector<std::string>& files) {
  const std::multiset<std::string> all(files.begin(), files.end());
  for (std::size_t at = 0; at + files.size() <= played.size(); at += files.size()) {
    const std::multiset<std::string> pass(played.begin() + static_cast<long>(at),
                                          played.begin() + static_cast<long>(at + files.size()));
    EXPECT_EQ(pass, all) << "pass from song " << at;
  }
}

void RemoveAndAdd(PlayQueue& queue) {
  // c removed, b renamed to b2, f added.
  queue.SetFiles(Files({"a", "b2", "d", "e", "f"}));
}

struct Scenario {
  const char* name;
  RepeatMode repeat;
  bool shuffle;
  int first;
  int songs;  // at most this many start
  std::set<std::string> unplayable;
  bool change;  // RemoveAndAdd after the second song starts (b, for the lists' walks)
  std::function<void(const Walk&)> check;
};

const std::vector<Scenario> kScenarios = {
    // The last file.
    {"OffStopsAfterTheLast",
     RepeatMode::kOff,
     false,
     3,
     10,
     {},
     false,
     [](const Walk& w) {
       EXPECT_EQ(w.played, Names({"d", "e"}));
     }},
    {"AllGoesRoundToTheFirst",
     RepeatMode::kAll,
     false,
     3,
     8,
     {},
     false,
     [](const Walk& w) {
       EXPECT_EQ(w.played, Names({"d", "e", "a", "b", "c", "d", "e", "a"}));
     }},
    {"OnePlaysTheLastAgain",
     RepeatMode::kOne,
     false,
     4,
     3,
     {},
     false,
     [](const Walk& w) {
       EXPECT_EQ(w.played, Names({"e", "e", "e"}));
     }},
    {"ShuffleOffPlaysEachOnceThenStops",
     RepeatMode::kOff,
     true,
     0,
     20,
     {},
     false,
     [](const Walk& w) {
       ASSERT_EQ(w.played.size(), 5u);
       ExpectPasses(w.played, Names({"a", "b", "c", "d", "e"}));
     }},
    {"ShuffleAllPlaysEachOncePerPass",
     RepeatMode::kAll,
     true,
     0,
     15,
     {},
     false,
     [](const Walk& w) {
       ASSERT_EQ(w.played.size(), 15u);
       ExpectPasses(w.played, Names({"a", "b", "c", "d", "e"}));
       EXPECT_NE(std::vector(w.played.begin(), w.played.begin() + 5),
                 std::vector(w.played.begin() + 5, w.played.begin() + 10));
     }},
    {"ShuffleOneRepeatsTheSong",
     RepeatMode::kOne,
     true,
     2,
     4,
     {},
     false,
     [](const Walk& w) {
       EXPECT_EQ(w.played, Names({"c", "c", "c", "c"}));
     }},

    // A file that cannot be played.
    {"OffTriesItAndStopsAsTheLoopDoes",
     RepeatMode::kOff,
     false,
     1,
     10,
     {"c"},
     false,
     [](const Walk& w) {
       EXPECT_EQ(w.played, Names({"b"}));
       EXPECT_EQ(w.failed, Names({"c"}));
     }},
    {"AllSkipsItAndTellsOnce",
     RepeatMode::kAll,
     false,
     1,
     9,
     {"c"},
     false,
     [](const Walk& w) {
       EXPECT_EQ(w.played, Names({"b", "d", "e", "a", "b", "d", "e", "a", "b"}));
       EXPECT_EQ(w.told, Names({"c"}));
       EXPECT_EQ(w.failed, Names({"c"}));  // known after the first pass: not tried again
     }},
    {"OneNeverReachesIt",
     RepeatMode::kOne,
     false,
     1,
     3,
     {"c"},
     false,
     [](const Walk& w) {
       EXPECT_EQ(w.played, Names({"b", "b", "b"}));
       EXPECT_TRUE(w.failed.empty());
     }},
    {"ShuffleOffSkipsIt",
     RepeatMode::kOff,
     true,
     0,
     20,
     {"c"},
     false,
     [](const Walk& w) {
       ExpectPasses(w.played, Names({"a", "b", "d", "e"}));
       EXPECT_EQ(w.played.size(), 4u);
       EXPECT_EQ(w.told, Names({"c"}));
     }},
    {"ShuffleAllSkipsItEveryPassTellingOnce",
     RepeatMode::kAll,
     true,
     0,
     12,
     {"c"},
     false,
     [](const Walk& w) {
       ExpectPasses(w.played, Names({"a", "b", "d", "e"}));
       EXPECT_EQ(w.played.size(), 12u);
       EXPECT_EQ(w.told, Names({"c"}));
       EXPECT_EQ(w.failed, Names({"c"}));
     }},
    {"ShuffleOneStaysOnThePlayableSong",
     RepeatMode::kOne,
     true,
     0,
     3,
     {"c"},
     false,
     [](const Walk& w) {
       EXPECT_EQ(w.played, Names({"a", "a", "a"}));
     }},

    // The folder changes while b plays: c removed, b renamed to b2, f added.
    {"OffWalksWhatIsThere",
     RepeatMode::kOff,
     false,
     0,
     10,
     {},
     true,
     [](const Walk& w) {
       // b gone from the list: the selection goes, and the loop starts from the top.
       EXPECT_EQ(w.played, Names({"a", "b", "a", "b2", "d", "e", "f"}));
     }},
    {"AllGoesOnAfterWhereTheSongStood",
     RepeatMode::kAll,
     false,
     0,
     8,
     {},
     true,
     [](const Walk& w) {
       EXPECT_EQ(w.played, Names({"a", "b", "d", "e", "f", "a", "b2", "d"}));
     }},
    {"OneGoesOnWhenItsFileHasGone",
     RepeatMode::kOne,
     false,
     1,
     5,
     {},
     true,
     [](const Walk& w) {
       // b cannot be started again under its old name; d, after where it stood, repeats.
       EXPECT_EQ(w.played, Names({"b", "b", "d", "d", "d"}));
     }},
    {"ShuffleOffPlaysTheNewFilesNotTheGoneOnes",
     RepeatMode::kOff,
     true,
     0,
     20,
     {},
     true,
     [](const Walk& w) {
       std::multiset<std::string> played(w.played.begin(), w.played.end());
       EXPECT_EQ(played.count("c"), w.played[1] == "c" ? 1u : 0u);  // gone before its turn
       for (const char* name : {"a", "d", "e", "f", "b2"})
         EXPECT_EQ(played.count(name), 1u) << name;
     }},
    {"ShuffleAllTakesTheNewListForTheNextPass",
     RepeatMode::kAll,
     true,
     0,
     16,
     {},
     true,
     [](const Walk& w) {
       // After the first pass (which the change cut into), each pass is the new list. The
       // first pass ends where a song comes again.
       std::size_t first_pass = 1;
       while (first_pass < w.played.size() &&
              std::find(w.played.begin(), w.played.begin() + static_cast<long>(first_pass),
                        w.played[first_pass]) == w.played.begin() + static_cast<long>(first_pass)) {
         ++first_pass;
       }
       ASSERT_LE(first_pass, 6u);
       const std::vector<std::string> rest(w.played.begin() + static_cast<long>(first_pass),
                                           w.played.end());
       ASSERT_GE(rest.size(), 10u);
       ExpectPasses(rest, Names({"a", "b2", "d", "e", "f"}));
     }},
    {"ShuffleOneGoesOnWhenItsFileHasGone",
     RepeatMode::kOne,
     true,
     1,
     4,
     {},
     true,
     [](const Walk& w) {
       ASSERT_EQ(w.played.size(), 4u);
       EXPECT_EQ(w.played[0], "b");
       EXPECT_NE(w.played[2], "b");
       EXPECT_NE(w.played[2], "c");
       EXPECT_EQ(w.played[2], w.played[3]);
     }},
};

class QueueScenarios : public ::testing::TestWithParam<Scenario> {};

TEST_P(QueueScenarios, FollowAsExpected) {
  const Scenario& scenario = GetParam();
  PlayQueue queue(kSeed);
  queue.SetFiles(Files({"a", "b", "c", "d", "e"}));
  queue.SetRepeat(scenario.repeat);
  queue.SetShuffle(scenario.shuffle);
  const Walk walk = PlayThrough(queue, scenario.first, scenario.songs, scenario.unplayable,
                                scenario.change ? 2 : -1, RemoveAndAdd);
  scenario.check(walk);
}

INSTANTIATE_TEST_SUITE_P(Queue, QueueScenarios, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlayQueue, RepeatAllStopsAfterOnePassWhenNoFileCanBePlayed) {
  for (const bool shuffle : {false, true}) {
    SCOPED_TRACE(shuffle);
    PlayQueue queue(kSeed);
    queue.SetFiles(Files({"a", "b", "c"}));
    queue.SetRepeat(RepeatMode::kAll);
    queue.SetShuffle(shuffle);
    const Walk walk = PlayThrough(queue, 0, 100, {"a", "b", "c"});
    EXPECT_TRUE(walk.played.empty());
    EXPECT_EQ(walk.failed.size(), 3u);
    EXPECT_EQ(std::set(walk.told.begin(), walk.told.end()), std::set<std::string>({"a", "b", "c"}));
  }
}

// A long list is taken in over many calls, each a short step, while a song plays and the
// shuffle's pass goes on: the pass then plays each file still to come and each new one once,
// and none that is gone.
TEST(PlayQueue, AListTakenInSlicesKeepsTheShufflesPassAndTheSongThatPlays) {
  constexpr int kCount = 20'000;
  std::vector<std::string> before;
  for (int i = 0; i < kCount; ++i) before.push_back("/songs/" + std::to_string(i) + ".mid");
  PlayQueue queue(kSeed);
  queue.SetFiles(before);
  queue.SetShuffle(true);
  std::set<std::string> played;
  for (int i = 0; i < 100; ++i) {
    const std::string path = queue.Files()[queue.Following(kNoFile)];
    queue.Started(path);
    played.insert(path);
  }
  const std::string playing = queue.Current();
  // Every other file goes, and as many new ones come after them.
  std::vector<std::string> after;
  for (int i = 0; i < kCount; i += 2) after.push_back(before[static_cast<std::size_t>(i)]);
  for (int i = 0; i < kCount / 2; ++i) after.push_back("/songs/new " + std::to_string(i) + ".mid");
  if (std::find(after.begin(), after.end(), playing) == after.end()) after.push_back(playing);
  std::sort(after.begin(), after.end());

  queue.StartFiles(static_cast<int>(after.size()));
  int calls = 1;
  const auto file = [&](int index) { return after[static_cast<std::size_t>(index)]; };
  while (!queue.TakeFiles(file, std::chrono::microseconds(0))) ++calls;
  EXPECT_GT(calls, 10);
  EXPECT_FALSE(queue.TakingFiles());
  EXPECT_EQ(queue.Files(), after);
  EXPECT_EQ(queue.Files()[static_cast<std::size_t>(queue.CurrentIndex())], playing);

  std::multiset<std::string> rest;
  for (int next = queue.Following(kNoFile); next != kNoFile; next = queue.Following(kNoFile)) {
    queue.Started(queue.Files()[static_cast<std::size_t>(next)]);
    rest.insert(queue.Current());
  }
  std::multiset<std::string> expected;
  for (const std::string& path : after) {
    if (!played.contains(path)) expected.insert(path);
  }
  EXPECT_EQ(rest, expected);
}

// What plays from here to the end of the pass (repeat off), each song started in turn.
std::multiset<std::string> RestOfThePass(PlayQueue& queue) {
  std::multiset<std::string> rest;
  for (int next = queue.Following(kNoFile); next != kNoFile; next = queue.Following(kNoFile)) {
    queue.Started(queue.Files()[static_cast<std::size_t>(next)]);
    rest.insert(queue.Current());
  }
  return rest;
}

// The order is carried over to a list on its way in step by step; shuffle turned on (or off
// and on again), a song started or the list changed again at any of those steps must leave
// each file of the new list that has not had its turn in the pass exactly once.
TEST(PlayQueue, WhatHappensWhileAListComesInKeepsEachFileOnceInThePass) {
  constexpr int kCount = 3000;
  std::vector<std::string> before;
  for (int i = 0; i < kCount; ++i) before.push_back("/songs/" + std::to_string(i) + ".mid");
  std::vector<std::string> after;
  for (int i = 0; i < kCount; i += 2) after.push_back(before[static_cast<std::size_t>(i)]);
  for (int i = 0; i < kCount / 2; ++i) after.push_back("/songs/new " + std::to_string(i) + ".mid");
  std::sort(after.begin(), after.end());
  const std::string started_meanwhile = "/songs/new 7.mid";
  const auto file = [&](int index) { return after[static_cast<std::size_t>(index)]; };

  enum class Event {
    kShuffleOn,
    kShuffleOffAndOn,
    kSongStarted,
    kSongsStartedThenANewOrder,
    kListChangedAgain,
  };
  for (const Event event : {Event::kShuffleOn, Event::kShuffleOffAndOn, Event::kSongStarted,
                            Event::kSongsStartedThenANewOrder, Event::kListChangedAgain}) {
    bool reached_the_end = false;
    for (int at_call = 0; !reached_the_end; ++at_call) {
      SCOPED_TRACE(testing::Message()
                   << "event " << static_cast<int>(event) << " at call " << at_call);
      PlayQueue queue(kSeed);
      queue.SetFiles(before);
      queue.SetShuffle(event != Event::kShuffleOn);
      std::set<std::string> played = {before[0]};
      queue.Started(before[0]);
      for (int i = 0; i < 10 && event != Event::kShuffleOn; ++i) {
        queue.Started(queue.Files()[static_cast<std::size_t>(queue.Following(kNoFile))]);
        played.insert(queue.Current());
      }
      queue.StartFiles(static_cast<int>(after.size()));
      int calls = 0;
      bool done = false;
      for (; !done && calls < at_call; ++calls) done = queue.TakeFiles(file, {});
      reached_the_end = done;
      switch (event) {
        case Event::kShuffleOn:
          queue.SetShuffle(true);
          played = {queue.Current()};
          break;
        case Event::kShuffleOffAndOn:
          queue.SetShuffle(false);
          queue.SetShuffle(true);
          played = {queue.Current()};
          break;
        case Event::kSongStarted:
          queue.Started(started_meanwhile);
          played.insert(started_meanwhile);
          break;
        case Event::kSongsStartedThenANewOrder:
          queue.Started(after[0]);
          queue.Started(started_meanwhile);
          queue.SetShuffle(false);
          queue.SetShuffle(true);
          played = {started_meanwhile};
          break;
        case Event::kListChangedAgain:
          queue.StartFiles(static_cast<int>(after.size()));
          break;
      }
      while (!queue.TakeFiles(file, {})) {
      }
      ASSERT_EQ(queue.Files(), after);
      std::multiset<std::string> expected;
      for (const std::string& path : after) {
        if (!played.contains(path)) expected.insert(path);
      }
      ASSERT_EQ(RestOfThePass(queue), expected);
    }
  }
}

// A song renamed and back, or a folder left and entered again, within one pass.
TEST(PlayQueue, ASongPlayedThatLeavesTheListAndComesBackWaitsForTheNextPass) {
  PlayQueue queue(kSeed);
  const std::vector<std::string> files = Files({"a", "b", "c", "d", "e"});
  queue.SetFiles(files);
  queue.SetShuffle(true);
  queue.Started(files[0]);
  queue.Started(files[static_cast<std::size_t>(queue.Following(kNoFile))]);
  const std::string left = queue.Current();
  queue.Started(files[static_cast<std::size_t>(queue.Following(kNoFile))]);
  std::vector<std::string> without = files;
  std::erase(without, left);
  queue.SetFiles(without);
  queue.SetFiles(files);
  std::multiset<std::string> expected;
  for (const std::string& path : files) {
    if (path != files[0] && path != left && path != queue.Current()) expected.insert(path);
  }
  EXPECT_EQ(RestOfThePass(queue), expected);
}

TEST(PlayQueue, WithRepeatAndShuffleOffTheAnswerIsTheListsNextFile) {
  PlayQueue queue(kSeed);
  queue.SetFiles(Files({"a", "b", "c"}));
  queue.MarkUnplayable("/songs/b.mid");  // the described loop tries it all the same
  EXPECT_EQ(queue.Following(kNoFile), 0);
  EXPECT_EQ(queue.Following(0), 1);
  EXPECT_EQ(queue.Following(2), kNoFile);
  PlayQueue empty(kSeed);
  EXPECT_EQ(empty.Following(kNoFile), kNoFile);
}

TEST(PlayQueue, PreviousWalksTheShuffleHistoryAndNextComesBack) {
  PlayQueue queue(kSeed);
  queue.SetFiles(Files({"a", "b", "c", "d", "e", "f"}));
  queue.SetShuffle(true);
  std::vector<int> played;
  int index = 2;
  for (int i = 0; i < 4; ++i) {
    queue.Started(queue.Files()[index]);
    played.push_back(index);
    index = queue.Next(index);
  }
  // Back through the songs played, one at a time, to the first.
  for (int back = 2; back >= 0; --back) {
    const int previous = queue.Previous(kNoFile);
    ASSERT_EQ(previous, played[back]);
    queue.Started(queue.Files()[previous]);
  }
  EXPECT_EQ(queue.Previous(kNoFile), kNoFile);
  // Forward again over the same songs, then on to the files not played yet.
  for (int forward = 1; forward < 4; ++forward) {
    const int next = queue.Next(kNoFile);
    ASSERT_EQ(next, played[forward]);
    queue.Started(queue.Files()[next]);
  }
  std::set<int> rest;
  for (int i = 0; i < 2; ++i) {
    const int next = queue.Next(kNoFile);
    rest.insert(next);
    queue.Started(queue.Files()[next]);
  }
  const std::set<int> seen(played.begin(), played.end());
  for (const int next : rest) EXPECT_FALSE(seen.contains(next));
  EXPECT_EQ(queue.Next(kNoFile), kNoFile);  // repeat off: the pass is over
}

// The window asks what follows as soon as a song starts; the desktop's Next asks again.
TEST(PlayQueue, AskingWhatFollowsTwiceSkipsNothingInTheHistory) {
  PlayQueue queue(kSeed);
  queue.SetFiles(Files({"a", "b", "c", "d"}));
  queue.SetShuffle(true);
  std::vector<int> played;
  int index = 0;
  for (int i = 0; i < 3; ++i) {
    queue.Started(queue.Files()[index]);
    played.push_back(index);
    index = queue.Following(index);
  }
  queue.Started(queue.Files()[queue.Previous(kNoFile)]);
  queue.Started(queue.Files()[queue.Previous(kNoFile)]);
  EXPECT_EQ(queue.Following(kNoFile), played[1]);
  EXPECT_EQ(queue.Next(kNoFile), played[1]);
  queue.Started(queue.Files()[played[1]]);
  EXPECT_EQ(queue.Next(kNoFile), played[2]);
}

TEST(PlayQueue, ButtonsStepsWrapOnlyUnderRepeatAll) {
  PlayQueue queue(kSeed);
  queue.SetFiles(Files({"a", "b", "c"}));
  EXPECT_EQ(queue.Next(2), kNoFile);
  EXPECT_EQ(queue.Previous(0), kNoFile);
  queue.SetRepeat(RepeatMode::kAll);
  EXPECT_EQ(queue.Next(2), 0);
  EXPECT_EQ(queue.Previous(0), 2);
  EXPECT_EQ(queue.Next(0), 1);
}

TEST(PlayQueue, TheHistoryIsBounded) {
  PlayQueue queue(kSeed);
  std::vector<std::string> files;
  for (std::size_t i = 0; i < kHistoryCapacity + 10; ++i)
    files.push_back("/s/" + std::to_string(i));
  queue.SetFiles(files);
  queue.SetShuffle(true);
  queue.SetRepeat(RepeatMode::kAll);
  for (const std::string& file : files) queue.Started(file);
  int back = 0;
  while (queue.Previous(kNoFile) != kNoFile) ++back;
  EXPECT_EQ(back, static_cast<int>(kHistoryCapacity) - 1);
}

TEST(RepeatModes, NamesRoundTripAndRStepsThroughAll) {
  for (const RepeatMode mode : {RepeatMode::kOff, RepeatMode::kAll, RepeatMode::kOne}) {
    EXPECT_EQ(RepeatModeNamed(RepeatModeName(mode)), mode);
  }
  EXPECT_EQ(RepeatModeNamed("sometimes"), RepeatMode::kOff);
  EXPECT_EQ(NextRepeatMode(RepeatMode::kOff), RepeatMode::kAll);
  EXPECT_EQ(NextRepeatMode(RepeatMode::kAll), RepeatMode::kOne);
  EXPECT_EQ(NextRepeatMode(RepeatMode::kOne), RepeatMode::kOff);
}

}  // namespace
}  // namespace tessivo
