#pragma once
// The window's playback loop and its player control, as the playback session drives them:
// each command goes the way the window's own controls go (the Play, Stop, Next and Prev
// buttons, the pause and seek of the keys), so that the loop stays as it is described.

#include "playback_session.h"
#include "song_practice.h"

namespace tessivo {

class TForm1;

class WindowPlayer final : public SessionPlayer, public PracticePlayer {
 public:
  explicit WindowPlayer(TForm1& form) : form_(form) {}

  SessionState State() override;
  std::string SongPath() override;
  std::int64_t PositionMs() override;
  std::int64_t LengthMs() override;
  int ListedCount() override;
  std::string ListedFile(int index) override;
  int Selected() override;

  void PlaySelected() override;
  void PlayFile(int index) override;
  void Step(int step) override;
  void Pause() override;
  void Resume() override;
  void Stop() override;
  void SeekTo(std::int64_t ms) override;
  void SetGain(double gain) override;
  void OpenPath(const std::string& path) override;

  void SetTempo(int percent) override;
  void SetTranspose(int semitones) override;
  LoopResult SetLoop(std::optional<LoopSpan> loop) override;
  std::int64_t PositionMicros() override;

 private:
  TForm1& form_;
};

}  // namespace tessivo
