#include "play_queue.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace tessivo {
namespace {

constexpr std::array<std::string_view, kRepeatModeCount> kRepeatNames = {"off", "all", "one"};

// glibc keeps small freed blocks aside and merges all of them the next time a block of 64 KiB
// or more is freed: after a million strings that one free takes a tenth of a second. Freeing
// such a block now and then while an old list goes merges them a few thousand at a time.
constexpr int kFreesBetweenMerges = 4096;
constexpr std::size_t kMergingBlockBytes = 96 * 1024;  // under the 128 KiB that glibc maps apart

void MergeFreedBlocks() {
  void* volatile block = std::malloc(kMergingBlockBytes);
  std::free(block);
}

}  // namespace

std::string_view RepeatModeName(RepeatMode mode) {
  return kRepeatNames[static_cast<std::size_t>(mode)];
}

RepeatMode RepeatModeNamed(std::string_view name) {
  for (std::size_t i = 0; i < kRepeatNames.size(); ++i) {
    if (kRepeatNames[i] == name) return static_cast<RepeatMode>(i);
  }
  return RepeatMode::kOff;
}

RepeatMode NextRepeatMode(RepeatMode mode) {
  return static_cast<RepeatMode>((static_cast<int>(mode) + 1) % kRepeatModeCount);
}

int ListStep(int selected, int step, int count, RepeatMode repeat) {
  if (step > 0 ? selected < count - 1 : selected > 0) return selected + step;
  if (repeat != RepeatMode::kAll || count == 0) return kNoFile;
  return step > 0 ? 0 : count - 1;
}

PlayQueue::PlayQueue(std::uint64_t seed) : random_(seed) {}

int PlayQueue::IndexOf(std::string_view path) const {
  const auto found = index_.find(path);
  return found == index_.end() ? kNoFile : found->second;
}

void PlayQueue::SetFiles(std::vector<std::string> files) {
  StartFiles(static_cast<int>(files.size()));
  const FileSource from_vector = [&files](int index) {
    return std::move(files[static_cast<std::size_t>(index)]);
  };
  while (!TakeFiles(from_vector, std::chrono::microseconds::max())) {
  }
}

void PlayQueue::StartFiles(int count) {
  auto next = std::make_unique<Intake>();
  if (intake_) {
    next->abandoned = std::move(intake_->abandoned);
    next->abandoned.push_back(std::move(intake_));
  }
  intake_ = std::move(next);
  intake_->count = std::max(count, 0);
  // No reallocation while it fills: the index holds views into the strings.
  intake_->files.reserve(static_cast<std::size_t>(intake_->count));
  intake_->index.reserve(static_cast<std::size_t>(intake_->count));
}

bool PlayQueue::TakeFiles(const FileSource& file, std::chrono::microseconds budget) {
  if (!intake_) return true;
  const auto deadline = budget == std::chrono::microseconds::max()
                            ? std::chrono::steady_clock::time_point::max()
                            : std::chrono::steady_clock::now() + budget;
  for (;;) {
    for (int step = 0; step < kFilesBetweenClockReads; ++step) {
      if (!IntakeStep(file)) {
        intake_.reset();
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

bool PlayQueue::IntakeStep(const FileSource& file) {
  Intake& in = *intake_;
  if (!in.abandoned.empty()) {
    if (!in.abandoned.back()->LetGoPiece()) in.abandoned.pop_back();
    return true;
  }
  switch (in.step) {
    case Intake::Step::kReading:
      if (static_cast<int>(in.files.size()) < in.count) {
        const int at = static_cast<int>(in.files.size());
        in.files.push_back(file(at));
        in.index.emplace(in.files.back(), at);
        if (IndexOf(in.files.back()) == kNoFile) in.added.push_back(at);
      } else {
        in.new_place.reserve(files_.size());
        in.step = Intake::Step::kChecking;
      }
      return true;
    case Intake::Step::kChecking:
      if (in.new_place.size() < files_.size()) {
        const auto found = in.index.find(files_[in.new_place.size()]);
        in.new_place.push_back(found == in.index.end() ? kNoFile : found->second);
      } else {
        BeginOrdering(in);
      }
      return true;
    case Intake::Step::kOrdering:
      if (in.upcoming_read < upcoming_.size()) {
        const int at = in.new_place[static_cast<std::size_t>(upcoming_[in.upcoming_read++])];
        if (at != kNoFile) in.upcoming.push_back(at);
      } else {
        in.step = Intake::Step::kMarking;
      }
      return true;
    case Intake::Step::kMarking:
      if (in.old_marked < played_.size()) {
        const std::size_t old = in.old_marked++;
        if (played_[old]) {
          if (const int at = in.new_place[old]; at != kNoFile) {
            in.played[static_cast<std::size_t>(at)] = true;
          } else {
            in.played_gone.push_back(files_[old]);
          }
        }
      } else {
        in.step = Intake::Step::kJoining;
      }
      return true;
    case Intake::Step::kJoining:
      if (in.added_joined < in.added.size()) {
        const int at = in.added[in.added_joined++];
        const std::string& path = in.files[static_cast<std::size_t>(at)];
        if (played_gone_.contains(path)) {
          in.played[static_cast<std::size_t>(at)] = true;
        } else if (path != current_) {
          JoinPass(in.upcoming, at);
        }
      } else {
        in.step = Intake::Step::kSwapping;
      }
      return true;
    case Intake::Step::kSwapping:
      Swap(in);
      return true;
    case Intake::Step::kLettingGo:
      // A piece at a time: freeing a million strings at once is a pause too.
      return in.LetGoPiece();
  }
  return false;
}

bool PlayQueue::Intake::LetGoPiece() {
  if (++freed % kFreesBetweenMerges == 0) MergeFreedBlocks();
  // Each index before the strings its views point into.
  for (auto* held : {&old_index, &index}) {
    if (!held->empty()) {
      held->erase(held->begin());
      return true;
    }
  }
  for (auto* held : {&old_files, &files, &played_gone, &started}) {
    if (!held->empty()) {
      held->pop_back();
      return true;
    }
  }
  return false;
}

void PlayQueue::BeginOrdering(Intake& in) {
  if (!shuffle_) {
    in.step = Intake::Step::kSwapping;
    return;
  }
  in.step = Intake::Step::kOrdering;
  in.upcoming_read = 0;
  in.old_marked = 0;
  in.added_joined = 0;
  in.upcoming.clear();
  in.upcoming.reserve(upcoming_.size() + in.added.size());
  in.played.assign(in.files.size(), false);
  in.played_gone.clear();
}

void PlayQueue::Swap(Intake& in) {
  const int was_at = CurrentIndex();
  in.old_files = std::exchange(files_, std::move(in.files));
  in.old_index = std::exchange(index_, std::move(in.index));
  if (shuffle_) {
    upcoming_ = std::move(in.upcoming);
    played_ = std::move(in.played);
    for (std::string& path : in.played_gone) played_gone_.insert(std::move(path));
    // Songs that started while the list came in have had their turn too.
    for (const std::string& path : in.started) MarkPlayed(path);
  } else {
    played_.assign(files_.size(), false);
  }
  // Where the song that plays stands now: at its own place, or where the first file that came
  // after it and is still there stands (past the end when none is).
  if (const int at = CurrentIndex(); at != kNoFile) {
    current_place_ = at;
  } else if (was_at != kNoFile) {
    std::size_t kept = static_cast<std::size_t>(was_at) + 1;
    while (kept < in.new_place.size() && in.new_place[kept] == kNoFile) ++kept;
    current_place_ = kept < in.new_place.size() ? in.new_place[kept] : Count();
  } else {
    current_place_ = std::min(current_place_, Count());
  }
  in.new_place = {};
  in.added = {};
  in.started = {};
  in.step = Intake::Step::kLettingGo;
}

// A new file joins the files still to come at a random place among them (the order stays a
// fair shuffle), so that it does not wait for the next pass.
void PlayQueue::JoinPass(std::vector<int>& order, int index) {
  order.push_back(index);
  std::uniform_int_distribution<std::size_t> place(0, order.size() - 1);
  std::swap(order.back(), order[place(random_)]);
}

void PlayQueue::MarkPlayed(const std::string& path) {
  if (const int at = IndexOf(path); at != kNoFile) {
    played_[static_cast<std::size_t>(at)] = true;
  } else {
    played_gone_.insert(path);
  }
}

void PlayQueue::Started(std::string_view path) {
  current_.assign(path);
  current_place_ = CurrentIndex();
  // It stays in the order, if it is there, and is passed over at its turn: looking for it
  // there would be a pass over a million files at each song.
  if (shuffle_) {
    MarkPlayed(current_);
    // A list on its way in has its own places, filled in when it is taken.
    if (intake_ && intake_->step < Intake::Step::kLettingGo) intake_->started.push_back(current_);
  }
  // A song reached by walking the history leaves the history as it is and stands at its place
  // there; any other song cuts off what lay ahead and goes last.
  if (const int at = HistoryIndex(); at != kNoFile) {
    for (std::size_t i = static_cast<std::size_t>(at); i < history_.size(); ++i) {
      if (history_[i] == current_) {
        history_back_ = history_.size() - 1 - i;
        return;
      }
    }
  }
  history_.resize(history_.size() - history_back_);
  history_back_ = 0;
  if (history_.size() == kHistoryCapacity) history_.erase(history_.begin());
  history_.push_back(current_);
}

int PlayQueue::HistoryIndex() const {
  if (history_back_ >= history_.size()) return kNoFile;
  return static_cast<int>(history_.size() - 1 - history_back_);
}

void PlayQueue::SetShuffle(bool on) {
  if (on == shuffle_) return;
  shuffle_ = on;
  history_back_ = 0;
  if (on) {
    NewOrder(false);
  } else {
    upcoming_ = {};
    played_.assign(files_.size(), false);
    played_gone_.clear();
  }
  // A list on its way in carries over the order as it is now, from the start of that step.
  if (intake_) {
    Intake& in = *intake_;
    in.started.clear();
    if (in.step > Intake::Step::kChecking && in.step < Intake::Step::kLettingGo) BeginOrdering(in);
  }
}

// A new pass over every file. The song that plays has had its turn when shuffle is turned on
// under it; a new pass under repeat all takes it too, but not first.
void PlayQueue::NewOrder(bool with_current) {
  const int current = CurrentIndex();
  played_.assign(files_.size(), false);
  played_gone_.clear();
  if (!with_current && !current_.empty()) MarkPlayed(current_);
  upcoming_.clear();
  upcoming_.reserve(files_.size());
  for (int index = 0; index < Count(); ++index) {
    if (with_current || index != current) upcoming_.push_back(index);
  }
  std::shuffle(upcoming_.begin(), upcoming_.end(), random_);
  if (upcoming_.size() > 1 && upcoming_.back() == current) {
    std::swap(upcoming_.back(), upcoming_.front());
  }
}

int PlayQueue::NextInOrder() {
  // Forward again through songs Previous walked back over. Only asked: the history moves once
  // the song has started.
  for (std::size_t ahead = history_back_; ahead > 0; --ahead) {
    const int index = IndexOf(history_[history_.size() - ahead]);
    if (Playable(index)) return index;
  }
  for (int pass = 0; pass < 2; ++pass) {
    while (!upcoming_.empty()) {
      const int index = upcoming_.back();
      if (Playable(index) && !played_[static_cast<std::size_t>(index)]) return index;
      upcoming_.pop_back();
    }
    if (repeat_ != RepeatMode::kAll) return kNoFile;
    // A new pass; when nothing in it is playable, nothing follows.
    NewOrder(true);
  }
  return kNoFile;
}

int PlayQueue::FirstPlayableFrom(int from, bool wrap) const {
  const int count = Count();
  for (int step = 0; step < count; ++step) {
    int index = from + step;
    if (index >= count) {
      if (!wrap) return kNoFile;
      index -= count;
    }
    if (Playable(index)) return index;
  }
  return kNoFile;
}

int PlayQueue::Following(int selected) {
  if (!Drives()) return selected < Count() - 1 ? selected + 1 : kNoFile;
  if (repeat_ == RepeatMode::kOne) {
    if (const int index = CurrentIndex(); Playable(index)) return index;
  }
  if (shuffle_) return NextInOrder();
  // The song that plays gone from the list: on from where it stood.
  int from = 0;
  if (selected != kNoFile) {
    from = selected + 1;
  } else if (CurrentIndex() != kNoFile) {
    from = CurrentIndex() + 1;
  } else if (current_place_ != kNoFile) {
    from = current_place_;
  }
  return FirstPlayableFrom(from, repeat_ == RepeatMode::kAll);
}

int PlayQueue::Next(int selected) {
  if (shuffle_) return NextInOrder();
  return ListStep(selected, 1, Count(), repeat_);
}

int PlayQueue::Previous(int selected) {
  if (shuffle_) {
    while (history_back_ + 1 < history_.size()) {
      ++history_back_;
      if (const int index = IndexOf(history_[HistoryIndex()]); index != kNoFile) return index;
    }
    return kNoFile;
  }
  return ListStep(selected, -1, Count(), repeat_);
}

bool PlayQueue::MarkUnplayable(std::string_view path) {
  return unplayable_.emplace(path).second;
}

bool PlayQueue::Unplayable(std::string_view path) const {
  return unplayable_.contains(std::string(path));
}

}  // namespace tessivo
