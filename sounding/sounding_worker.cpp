#include "sounding_worker.h"

#include <algorithm>
#include <optional>

#include "sounding_presets.h"

namespace tessivo {

SoundingWorker::SoundingWorker(Answered answered)
    : answered_(std::move(answered)), thread_(&SoundingWorker::Run, this) {}

SoundingWorker::~SoundingWorker() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  ready_.notify_one();
  thread_.join();
}

void SoundingWorker::Ask(SoundingQuestion question) {
  {
    std::lock_guard lock(mutex_);
    if (std::find(waiting_.begin(), waiting_.end(), question) != waiting_.end()) return;
    if (waiting_.size() >= kWaitingCapacity) waiting_.pop_front();
    waiting_.push_back(std::move(question));
  }
  ready_.notify_one();
}

void SoundingWorker::Run() {
  // The synth lives on this thread only, made at the first question: most runs never ask
  // one, and a synth takes a share of the program's start.
  std::optional<SoundingPresets> made;
  for (;;) {
    SoundingQuestion question;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return quit_ || !waiting_.empty(); });
      if (quit_) return;
      question = std::move(waiting_.back());
      waiting_.pop_back();
    }
    SoundingPresets& presets = made ? *made : made.emplace();
    SoundingAnswer answer;
    answer.soundfont_loaded = presets.LoadStack(question.stack);
    if (answer.soundfont_loaded) {
      answer.preset = presets.Ask(question.song_reset.View(), question.request, question.voice);
    }
    answered_(question, answer);
  }
}

}  // namespace tessivo
