#pragma once
// The queue of songs: the files of the list shown, in its order, the song that plays, and the
// answer to "what follows" under repeat and shuffle. Plain C++: the session and its tests use
// it without a window.
//
// With repeat off and shuffle off the answer is the list's own: the file after the one
// selected, nothing after the last. Repeat all starts the list again after its last file,
// repeat one the same song again. Shuffle plays each file of the list once in a random order
// (a new order each pass under repeat all); Previous walks back the songs played.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessivo {

enum class RepeatMode { kOff, kAll, kOne };
inline constexpr int kRepeatModeCount = 3;

// "off", "all", "one": as kept in the player's configuration.
std::string_view RepeatModeName(RepeatMode mode);
// kOff for a name that is none of these.
RepeatMode RepeatModeNamed(std::string_view name);
// off -> all -> one -> off: what the key R steps through.
RepeatMode NextRepeatMode(RepeatMode mode);

inline constexpr int kNoFile = -1;

// The buttons' step (+1 Next, -1 Prev) from `selected` along a list of `count` files: kNoFile
// past its ends, but for repeat all, which goes round.
int ListStep(int selected, int step, int count, RepeatMode repeat);

// How many songs Previous can walk back.
inline constexpr std::size_t kHistoryCapacity = 1000;
// How many files are taken between two looks at the clock while a list is taken in slices.
inline constexpr int kFilesBetweenClockReads = 1024;

class PlayQueue {
 public:
  explicit PlayQueue(std::uint64_t seed = std::random_device{}());

  // The list as shown now. The song that plays goes on playing, found again by its path; the
  // shuffle order keeps the files still to come that are still there and takes in new ones.
  void SetFiles(std::vector<std::string> files);
  // The same a slice at a time, so that no step of a long list holds up the window: StartFiles
  // with the list's length, then TakeFiles until it answers true. Until then only TakeFiles,
  // StartFiles (which begins again), Started, SetRepeat, SetShuffle and MarkUnplayable may be
  // called: the others answer with indices of a list that is on its way.
  using FileSource = std::function<std::string(int index)>;
  void StartFiles(int count);
  // Takes files from `file` for about `budget` (at least kFilesBetweenClockReads steps); true
  // once the queue holds the new list.
  bool TakeFiles(const FileSource& file, std::chrono::microseconds budget);
  bool TakingFiles() const { return intake_ != nullptr; }
  const std::vector<std::string>& Files() const { return files_; }
  int Count() const { return static_cast<int>(files_.size()); }
  // The index of `path` in the list, or kNoFile.
  int IndexOf(std::string_view path) const;

  // The song that plays now has started: it counts as played in this pass of the shuffle and
  // goes into the history that Previous walks.
  void Started(std::string_view path);
  const std::string& Current() const { return current_; }
  // The index of the song that plays, or kNoFile when none does or it is no longer listed.
  int CurrentIndex() const { return IndexOf(current_); }

  RepeatMode Repeat() const { return repeat_; }
  void SetRepeat(RepeatMode mode) { repeat_ = mode; }
  bool Shuffle() const { return shuffle_; }
  // Turning shuffle on starts a new order of the files other than the one that plays.
  void SetShuffle(bool on);
  // True when repeat or shuffle decides what follows; otherwise the list's own order does.
  bool Drives() const { return repeat_ != RepeatMode::kOff || shuffle_; }

  // What follows when the song that plays ends by itself, `selected` being the list's
  // selection: an index of the list, or kNoFile to stop. Files marked unplayable are passed
  // over while repeat or shuffle decide; once every file is, nothing follows.
  int Following(int selected);
  // A step of the user's (the desktop's Next and Previous): under shuffle, the next file of the
  // order and back through the history; otherwise one place in the list (kNoFile at its ends,
  // but for repeat all, which goes round). Following and Next only ask: the order and the
  // history move on once the song they name has Started.
  int Next(int selected);
  int Previous(int selected);

  // A file that could not be played. True the first time, when the user is to be told.
  bool MarkUnplayable(std::string_view path);
  bool Unplayable(std::string_view path) const;

 private:
  // A list on its way in: its files and their index, where each listed file stands in it, and,
  // under shuffle, the order still to come and the files played in this pass as places in it;
  // then the old list let go a slice at a time. The queue's own state stays that of the old
  // list until the one step that swaps them.
  struct Intake {
    enum class Step {
      kReading,    // the new list, its index, and which of its files the queue did not list
      kChecking,   // where each listed file stands in the new list
      kOrdering,   // under shuffle: the files still to come, as places in the new list
      kMarking,    // and those played in this pass
      kJoining,    // new files join the order
      kSwapping,   // the queue takes the new list
      kLettingGo,  // the old list is freed
    };
    Step step = Step::kReading;
    int count = 0;
    std::vector<std::string> files;
    std::unordered_map<std::string_view, int> index;  // views into files
    std::vector<int> added;                           // of the new list
    std::vector<int> new_place;                       // of each listed file; kNoFile: gone
    std::size_t upcoming_read = 0;
    std::size_t old_marked = 0;
    std::size_t added_joined = 0;
    std::vector<int> upcoming;             // upcoming_ in the new list's places
    std::vector<bool> played;              // played_ likewise
    std::vector<std::string> played_gone;  // played in this pass, not in the new list
    std::vector<std::string> started;      // songs started before the swap
    std::vector<std::string> old_files;
    std::unordered_map<std::string_view, int> old_index;
    // Intakes begun again before they were done, freed a piece at a time before this one
    // goes on: a million strings freed at once would be a pause too.
    std::vector<std::unique_ptr<Intake>> abandoned;
    int freed = 0;
    // Frees one string or index entry this intake holds; false when none is left.
    bool LetGoPiece();
  };
  // One step of the intake: a file taken, looked up or let go; false when none is left.
  bool IntakeStep(const FileSource& file);
  // After the check: the order carried over to the new list under shuffle, from its start.
  void BeginOrdering(Intake& intake);
  void Swap(Intake& intake);
  void JoinPass(std::vector<int>& order, int index);
  void NewOrder(bool with_current);
  void MarkPlayed(const std::string& path);
  int NextInOrder();
  bool Playable(int index) const { return index != kNoFile && !Unplayable(files_[index]); }
  // The history's entry Previous and Next are at, or kNoFile.
  int HistoryIndex() const;
  // From `from` on in the list's order, the first playable file, going round once when `wrap`.
  int FirstPlayableFrom(int from, bool wrap) const;

  std::vector<std::string> files_;
  std::unordered_map<std::string_view, int> index_;  // views into files_
  std::string current_;
  // Where the song that plays stands in the list; once it is gone from the list, where the
  // file after it now stands, so that what follows is what came after it.
  int current_place_ = kNoFile;
  RepeatMode repeat_ = RepeatMode::kOff;
  bool shuffle_ = false;
  // Under shuffle, the files still to come in this pass as places in files_, the next one
  // last; those played meanwhile (through the history) are passed over at their turn. Places,
  // not paths: a new order of a million files is then a shuffle of numbers.
  std::vector<int> upcoming_;
  // Which files of files_ have played in this pass (as many as files_), and the paths of those
  // played that left the list since, so that they do not join the pass again if they return.
  std::vector<bool> played_;
  std::unordered_set<std::string> played_gone_;
  // The songs started, the latest last, for Previous under shuffle; bounded.
  std::vector<std::string> history_;
  std::size_t history_back_ = 0;  // how far Previous has walked back
  std::unordered_set<std::string> unplayable_;
  std::mt19937_64 random_;
  std::unique_ptr<Intake> intake_;  // while a list is on its way in
};

}  // namespace tessivo
