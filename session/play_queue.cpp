#include "play_queue.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tessivo {
namespace {

constexpr std::array<std::string_view, kRepeatModeCount> kRepeatNames = {"off", "all", "one"};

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

PlayQueue::PlayQueue(std::uint64_t seed) : random_(seed) {}

void PlayQueue::Reindex() {
  index_.clear();
  index_.reserve(files_.size());
  for (std::size_t i = 0; i < files_.size(); ++i) {
    index_.emplace(files_[i], static_cast<int>(i));
  }
}

int PlayQueue::IndexOf(std::string_view path) const {
  const auto found = index_.find(path);
  return found == index_.end() ? kNoFile : found->second;
}

void PlayQueue::SetFiles(std::vector<std::string> files) {
  const int was_at = CurrentIndex();
  std::vector<std::string> before = std::exchange(files_, std::move(files));
  Reindex();
  // Where the song that plays stands now: at its own place, or where the first file that came
  // after it and is still there stands (past the end when none is).
  if (const int at = CurrentIndex(); at != kNoFile) {
    current_place_ = at;
  } else if (was_at != kNoFile) {
    current_place_ = Count();
    for (std::size_t i = static_cast<std::size_t>(was_at) + 1; i < before.size(); ++i) {
      if (const int now = IndexOf(before[i]); now != kNoFile) {
        current_place_ = now;
        break;
      }
    }
  } else {
    current_place_ = std::min(current_place_, Count());
  }
  if (!shuffle_) return;

  // The files still to come that are still there keep their turn; new files join them, in a
  // new order, so that none of them waits for the next pass.
  std::vector<bool> known(files_.size(), false);
  std::erase_if(upcoming_, [&](const std::string& path) {
    const int index = IndexOf(path);
    if (index == kNoFile) return true;
    known[static_cast<std::size_t>(index)] = true;
    return false;
  });
  for (const std::string& path : played_) {
    if (const int index = IndexOf(path); index != kNoFile)
      known[static_cast<std::size_t>(index)] = true;
  }
  if (const int index = CurrentIndex(); index != kNoFile)
    known[static_cast<std::size_t>(index)] = true;
  const std::size_t before_count = upcoming_.size();
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!known[i]) upcoming_.push_back(files_[i]);
  }
  if (upcoming_.size() != before_count) std::shuffle(upcoming_.begin(), upcoming_.end(), random_);
}

void PlayQueue::Started(std::string_view path) {
  current_.assign(path);
  current_place_ = CurrentIndex();
  played_.insert(current_);
  if (const auto it = std::find(upcoming_.begin(), upcoming_.end(), current_);
      it != upcoming_.end()) {
    upcoming_.erase(it);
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
    upcoming_.clear();
    played_.clear();
  }
}

// A new pass over every file. The song that plays has had its turn when shuffle is turned on
// under it; a new pass under repeat all takes it too, but not first.
void PlayQueue::NewOrder(bool with_current) {
  played_.clear();
  if (!with_current && !current_.empty()) played_.insert(current_);
  upcoming_.clear();
  upcoming_.reserve(files_.size());
  for (const std::string& path : files_) {
    if (with_current || path != current_) upcoming_.push_back(path);
  }
  std::shuffle(upcoming_.begin(), upcoming_.end(), random_);
  if (upcoming_.size() > 1 && upcoming_.back() == current_) {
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
      const int index = IndexOf(upcoming_.back());
      if (Playable(index)) return index;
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
  if (selected < Count() - 1) return selected + 1;
  return repeat_ == RepeatMode::kAll && Count() > 0 ? 0 : kNoFile;
}

int PlayQueue::Previous(int selected) {
  if (shuffle_) {
    while (history_back_ + 1 < history_.size()) {
      ++history_back_;
      if (const int index = IndexOf(history_[HistoryIndex()]); index != kNoFile) return index;
    }
    return kNoFile;
  }
  if (selected > 0) return selected - 1;
  return repeat_ == RepeatMode::kAll && Count() > 0 ? Count() - 1 : kNoFile;
}

bool PlayQueue::MarkUnplayable(std::string_view path) {
  return unplayable_.emplace(path).second;
}

bool PlayQueue::Unplayable(std::string_view path) const {
  return unplayable_.contains(std::string(path));
}

}  // namespace tessivo
