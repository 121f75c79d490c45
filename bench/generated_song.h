#pragma once
// Generated songs for the benchmarks: many notes under running status, a conductor track of
// tempo changes, now and then a program change; or a busy arrangement whose tracks mix notes
// with controller streams, pitch bends and frequent program changes.

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

#include "smf_builder.h"

namespace tessivo::testing {

// A song of `tracks` tracks with `notes_per_track` note messages each (ons and offs, under
// running status), a conductor track of `tempo_changes` tempo events and a few program
// changes and lyrics.
inline Bytes GenerateSong(int tracks, int notes_per_track, int tempo_changes) {
  std::mt19937 random(42);
  Bytes file = Header(1, tracks + 1, 480);
  Track conductor;
  conductor.Text(0, "generated song", 3);
  const int spacing = notes_per_track / std::max(1, tempo_changes);
  for (int i = 0; i < tempo_changes; ++i) conductor.Tempo(i == 0 ? 0 : spacing, 400'000 + i * 97);
  Append(file, conductor.End().Chunk());
  for (int t = 0; t < tracks; ++t) {
    const int channel = t % 16;
    Track track;
    track.Program(0, channel, t * 7 % 128)
        .Event(0, {static_cast<std::uint8_t>(0x90 | channel), 60, 90});
    for (int i = 1; i < notes_per_track; ++i) {
      if (i % 20'000 == 0) track.Program(1, channel, (t + i) % 128);
      if (i % 20'000 == 0) track.Event(0, {static_cast<std::uint8_t>(0x90 | channel), 60, 90});
      // Running status note-ons; velocity 0 ends the note before.
      track.Raw({static_cast<std::uint8_t>(random() % 100), static_cast<std::uint8_t>(48 + i % 24),
                 static_cast<std::uint8_t>(i % 2 ? 0 : 90)});
    }
    Append(file, track.End().Chunk());
  }
  return file;
}

// The shape of a busy song. A track is a sequence of pieces, each chosen at random by these
// shares (per mille): a program change, a bank select, a lyric, a stream of one controller
// (volume, expression, pan, modulation...) or of pitch bends of 1 to `longest_stream`
// messages, or else a phrase of 1 to 16 notes. One seed and one shape give one file.
struct BusyShape {
  int tracks = 25;
  int messages_per_track = 76'000;
  int tempo_changes = 300;
  int program_change_per_mille = 10;
  int bank_select_per_mille = 2;
  int lyric_per_mille = 2;
  int controller_stream_per_mille = 250;
  int bend_stream_per_mille = 100;
  int longest_stream = 24;
  std::uint32_t seed = 7;
};

// A song such as a sequencer exports from a busy arrangement: each track on its own channel
// (the drums on 10), phrases of notes between controller sweeps, pitch bends and program
// changes; the running status breaks and resumes as the message kind changes, and now and
// then repeats; deltas of one to three bytes.
inline Bytes GenerateBusySong(const BusyShape& shape) {
  std::mt19937 random(shape.seed);
  auto below = [&random](int limit) { return static_cast<int>(random() % limit); };
  Bytes file = Header(1, shape.tracks + 1, 480);
  Track conductor;
  conductor.Text(0, "busy song", 3);
  const int spacing = shape.messages_per_track * 20 / std::max(1, shape.tempo_changes);
  for (int i = 0; i < shape.tempo_changes; ++i) {
    conductor.Tempo(i == 0 ? 0 : spacing, 300'000 + static_cast<std::uint32_t>(below(400'000)));
  }
  Append(file, conductor.End().Chunk());
  constexpr int kControllers[] = {1, 7, 10, 11, 64, 71, 74, 91, 93};
  for (int t = 0; t < shape.tracks; ++t) {
    const int channel = t % 16;
    Track track;
    track.Text(0, "part " + std::to_string(t), 3).Program(0, channel, t * 5 % 128);
    std::uint8_t running = 0;
    int written = 0;
    // Mostly short deltas, some long enough for two or three bytes.
    auto delta = [&] {
      return below(200) == 0 ? 100 + static_cast<std::uint32_t>(below(2'000))
                             : static_cast<std::uint32_t>(below(40));
    };
    auto message = [&](std::uint8_t kind, std::initializer_list<int> data) {
      const auto status = static_cast<std::uint8_t>(kind | channel);
      Bytes bytes = vlq(delta());
      if (status != running || below(16) == 0) bytes.push_back(status);
      running = status;
      for (int byte : data) bytes.push_back(static_cast<std::uint8_t>(byte));
      track.Raw(bytes);
      ++written;
    };
    int key = 60;
    bool sounding = false;
    while (written < shape.messages_per_track) {
      int roll = below(1000);
      const int stream = 1 + below(shape.longest_stream);
      if ((roll -= shape.program_change_per_mille) < 0) {
        message(0xC0, {below(128)});
      } else if ((roll -= shape.bank_select_per_mille) < 0) {
        message(0xB0, {0, below(2)});
      } else if ((roll -= shape.lyric_per_mille) < 0) {
        running = 0;
        track.Text(delta(), "la", 5);
      } else if ((roll -= shape.controller_stream_per_mille) < 0) {
        const int controller = kControllers[below(static_cast<int>(std::size(kControllers)))];
        int value = below(128);
        for (int i = 0; i < stream; ++i, value = (value + 1 + below(5)) % 128) {
          message(0xB0, {controller, value});
        }
      } else if ((roll -= shape.bend_stream_per_mille) < 0) {
        for (int i = 0; i < stream; ++i) message(0xE0, {below(128), 64});
      } else {
        for (int i = 1 + below(16); i > 0; --i) {
          if (sounding) {
            message(0x90, {key, 0});
          } else {
            key = 36 + below(60);
            message(0x90, {key, 1 + below(127)});
          }
          sounding = !sounding;
        }
      }
    }
    Append(file, track.End().Chunk());
  }
  return file;
}

}  // namespace tessivo::testing
