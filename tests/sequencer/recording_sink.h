/*
 * Stands in for a real output in the sequencer tests by recording instead of playing. Send is the
 * centre: it stores each accepted message with its now flag and keeps the table of sounding keys
 * up to date, from which Silent answers. The control calls just leave a line in the log, apart
 * from Restart, which also sets the clock back to zero.
 */
#pragma once
// An output whose clock the test moves; it keeps what it was given and which notes sound.

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "event_sink.h"

namespace tessivo::testing {

class Recorder final : public EventSink {
 public:
  // Neither this nor Halt clears the sounding keys, so Silent is true only once the releases
  // themselves have been sent.
  void Reset() override { log.push_back("reset"); }
  void Restart(std::int64_t song_micros) override {
    played = 0;
    log.push_back("restart " + std::to_string(song_micros / 1000));
  }
  std::int64_t PlayedMicros() override { return played; }
  std::int64_t LatencyMicros() override { return latency; }
  void Halt() override { log.push_back("halt"); }
  void DropNoteOns(int channel) override { log.push_back("drop " + std::to_string(channel)); }
  bool Send(const SongEvents&, const SongEvent& event, bool now) override {
    // Only messages for later use up room. A refused one is not recorded, and messages sent now
    // are accepted even when room is 0.
    if (!now && room == 0) return false;
    if (!now && room > 0) --room;
    events.push_back({event, now});
    const int kind = event.Status() >> 4;
    const int channel = event.Status() & 0x0F;
    // A note-on with velocity 0 falls through to the branch below and counts as a release.
    if (event.kind == SongEventKind::kChannel && kind == 0x9 && event.Data2() > 0) {
      sounding[channel].set(event.Data1());
    } else if (event.kind == SongEventKind::kChannel && (kind == 0x8 || kind == 0x9)) {
      sounding[channel].reset(event.Data1());
    }
    return true;
  }
  void SetVolume(double gain) override { volume = gain; }

  bool Silent() const {
    for (const auto& channel : sounding)
      if (channel.any()) return false;
    return true;
  }
  // The song's own messages handed over to sound at their time, as "channel:kind:data1".
  std::vector<std::string> Later() const {
    std::vector<std::string> out;
    for (const auto& [event, now] : events) {
      if (now || event.kind != SongEventKind::kChannel) continue;
      out.push_back(std::to_string(event.Status() & 0x0F) + ":" +
                    std::to_string(event.Status() >> 4) + ":" + std::to_string(event.Data1()));
    }
    return out;
  }
  std::vector<int> ProgramsSentNow() const {
    std::vector<int> out;
    for (const auto& [event, now] : events)
      if (now && event.kind == SongEventKind::kChannel && event.Status() >> 4 == 0xC)
        out.push_back(event.Data1());
    return out;
  }

  struct Sent {
    SongEvent event;
    bool now;
  };
  std::vector<Sent> events;
  std::vector<std::string> log;
  std::array<std::bitset<128>, 16> sounding;
  std::int64_t played = 0;
  std::int64_t latency = 0;
  int room = -1;  // messages for later Send still takes; -1 for no limit
  // Stays at -1 until SetVolume is called.
  double volume = -1;
};

}  // namespace tessivo::testing
