#pragma once
// Asks the built-in synthesizer what rows play on a thread of its own, so that loading a
// SoundFont or a preset's samples never holds up the window or the playing song.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "channel_rows.h"
#include "row_tooltip.h"
#include "stack_soundfont.h"
#include "standard_evidence.h"

namespace tessivo {

struct SoundingQuestion {
  SoundFontStack stack;
  ResetMessage song_reset;
  ChannelRequest request;
  std::string voice;  // the name the row shows
  friend bool operator==(const SoundingQuestion&, const SoundingQuestion&) = default;
};

struct SoundingAnswer {
  bool soundfont_loaded = false;
  std::optional<SoundingPreset> preset;  // nothing: the channel is silent
};

class SoundingWorker {
 public:
  // Runs on the worker's thread, once per question answered.
  using Answered = std::function<void(const SoundingQuestion&, const SoundingAnswer&)>;

  // Questions waiting beyond this many are dropped, the oldest first: the newest are the rows
  // the user looks at now.
  static constexpr std::size_t kWaitingCapacity = 64;

  explicit SoundingWorker(Answered answered);
  ~SoundingWorker();  // waits for the question in progress; the ones waiting are dropped
  SoundingWorker(const SoundingWorker&) = delete;
  SoundingWorker& operator=(const SoundingWorker&) = delete;

  // Asks once; a question already waiting is not asked twice.
  void Ask(SoundingQuestion question);

 private:
  void Run();

  const Answered answered_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<SoundingQuestion> waiting_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace tessivo
