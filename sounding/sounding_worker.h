#pragma once
// Asks the built-in synthesizer what rows play on a thread of its own, so that loading a
// SoundFont or a preset's samples never holds up the window or the playing song.

#include <functional>
#include <optional>
#include <string>

#include "channel_request.h"
#include "job_worker.h"
#include "sounding_presets.h"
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

  // A question whose asking threw (memory ran out, say) is answered as silent.
  explicit SoundingWorker(Answered answered);
  ~SoundingWorker() = default;  // waits for the question in progress; the ones waiting are dropped
  SoundingWorker(const SoundingWorker&) = delete;
  SoundingWorker& operator=(const SoundingWorker&) = delete;

  // Asks once; a question already waiting is not asked twice, and is asked as the newest.
  void Ask(SoundingQuestion question);

 private:
  void Answer(const SoundingQuestion& question);

  const Answered answered_;
  // The synth lives on the worker's thread only, made at the first question: most runs never
  // ask one, and a synth takes a share of the program's start.
  std::optional<SoundingPresets> presets_;
  JobWorker<SoundingQuestion> worker_;  // last: it works on the members above
};

}  // namespace tessivo
