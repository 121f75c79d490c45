/*
 * Hands questions to a worker thread, which loads the question's stack and passes the preset found
 * to the callback. The presets object is made and asked only on that thread, so it needs no lock.
 */
#include "sounding_worker.h"

#include <cstdio>

namespace tessivo {

SoundingWorker::SoundingWorker(Answered answered)
    : answered_(std::move(answered)),
      worker_(
          kWaitingCapacity,
          [this](SoundingQuestion& question, std::stop_token) { Answer(question); },
          [this](SoundingQuestion& question, const char* what) {
            std::fprintf(stderr, "tessivo: the synthesizer could not be asked: %s\n", what);
            presets_.reset();  // made anew at the next question
            answered_(question, SoundingAnswer{});
          }) {}

void SoundingWorker::Ask(SoundingQuestion question) {
  worker_.PostOnce(std::move(question));
}

void SoundingWorker::Answer(const SoundingQuestion& question) {
  SoundingPresets& presets = presets_ ? *presets_ : presets_.emplace();
  SoundingAnswer answer;
  // Called for every question, but cheap when the stack is the one already loaded for the question
  // before.
  answer.soundfont_loaded = presets.LoadStack(question.stack);
  if (answer.soundfont_loaded) {
    answer.preset = presets.Ask(question.song_reset.View(), question.request, question.voice);
  }
  answered_(question, answer);
}

}  // namespace tessivo
