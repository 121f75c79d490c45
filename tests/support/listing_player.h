#pragma once
// A player that only lists files, for the session's handling of long lists in tests and
// benchmarks: no song open, and every command does nothing. The list is the caller's.

#include <cstdint>
#include <string>

#include "playback_session.h"

namespace tessivo {

class ListingPlayer : public SessionPlayer {
 public:
  SessionState State() override { return SessionState::kStopped; }
  std::string SongPath() override { return {}; }
  std::int64_t PositionMs() override { return 0; }
  std::int64_t LengthMs() override { return 0; }
  int Selected() override { return 0; }
  void PlaySelected() override {}
  void PlayFile(int) override {}
  void Step(int) override {}
  void Pause() override {}
  void Resume() override {}
  void Stop() override {}
  void SeekTo(std::int64_t) override {}
  void SetGain(double) override {}
  void OpenPath(const std::string&) override {}
};

}  // namespace tessivo
