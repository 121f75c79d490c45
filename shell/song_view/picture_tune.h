#pragma once
// The small song of their own that the README's pictures show playing: a tune with its words,
// chords, bass, strings and drums, in General MIDI.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "smf_builder.h"

namespace tessivo::picture {

using testing::Bytes;

constexpr int kBeat = 480;

// Events at absolute ticks, made into a track.
class Timeline {
 public:
  void Add(int tick, std::vector<std::uint8_t> bytes) {
    events_.push_back({tick, std::move(bytes), {}});
  }
  void Text(int tick, std::string text) { events_.push_back({tick, {}, std::move(text)}); }
  void Note(int tick, int length, int channel, int key, int velocity) {
    Add(tick, {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key),
               static_cast<std::uint8_t>(velocity)});
    Add(tick + length,
        {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(key), 0});
  }
  testing::Track Track() {
    std::stable_sort(events_.begin(), events_.end(),
                     [](const At& a, const At& b) { return a.tick < b.tick; });
    testing::Track track;
    int now = 0;
    for (const At& at : events_) {
      const auto delta = static_cast<std::uint32_t>(at.tick - now);
      now = at.tick;
      if (at.bytes.empty()) {
        track.Text(delta, at.text, 0x05);
      } else {
        track.Raw(testing::vlq(delta)).Raw(Bytes(at.bytes.begin(), at.bytes.end()));
      }
    }
    return track.End(kBeat);
  }

 private:
  struct At {
    int tick;
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  std::vector<At> events_;
};

inline Bytes Tune() {
  // Six lines of seven notes, the last one of each held for two beats.
  const int melody[6][7] = {{72, 72, 79, 79, 81, 81, 79}, {77, 77, 76, 76, 74, 74, 72},
                            {79, 79, 77, 77, 76, 76, 74}, {79, 79, 77, 77, 76, 76, 74},
                            {72, 72, 79, 79, 81, 81, 79}, {77, 77, 76, 76, 74, 74, 72}};
  const char* words[6][7] = {{"\\Twin", "kle, ", "twin", "kle, ", "lit", "tle ", "star,"},
                             {"/How ", "I ", "won", "der ", "what ", "you ", "are!"},
                             {"/Up ", "a", "bove ", "the ", "world ", "so ", "high,"},
                             {"/Like ", "a ", "dia", "mond ", "in ", "the ", "sky."},
                             {"\\Twin", "kle, ", "twin", "kle, ", "lit", "tle ", "star,"},
                             {"/How ", "I ", "won", "der ", "what ", "you ", "are!"}};
  // A chord every two beats: C, F or G, with the bass on its root.
  const char chords[6][4] = {{'C', 'C', 'F', 'C'}, {'F', 'C', 'G', 'C'}, {'C', 'F', 'C', 'G'},
                             {'C', 'F', 'C', 'G'}, {'C', 'C', 'F', 'C'}, {'F', 'C', 'G', 'C'}};
  const auto chord = [](char name) {
    return name == 'C'   ? std::vector<int>{60, 64, 67}
           : name == 'F' ? std::vector<int>{60, 65, 69}
                         : std::vector<int>{59, 62, 67};
  };
  const auto root = [](char name) { return name == 'C' ? 48 : name == 'F' ? 41 : 43; };

  Timeline tune, band, drums;
  tune.Add(0, {0xC0, 73});          // flute
  band.Add(0, {0xC1, 0});           // piano
  band.Add(0, {0xC2, 33});          // bass
  band.Add(0, {0xC3, 48});          // strings, from the third line
  band.Add(16 * kBeat, {0xC1, 4});  // an electric piano from the third line on
  for (int line = 0; line < 6; ++line) {
    const int start = line * 8 * kBeat;
    for (int n = 0; n < 7; ++n) {
      const int tick = start + n * kBeat;
      tune.Note(tick, n == 6 ? 2 * kBeat - 40 : kBeat - 40, 0, melody[line][n], 100);
      tune.Text(tick, words[line][n]);
    }
    for (int c = 0; c < 4; ++c) {
      const int tick = start + c * 2 * kBeat;
      for (int key : chord(chords[line][c])) band.Note(tick, 2 * kBeat - 20, 1, key, 70);
      band.Note(tick, kBeat - 30, 2, root(chords[line][c]), 95);
      band.Note(tick + kBeat, kBeat - 30, 2, root(chords[line][c]) + 7, 85);
      if (line >= 2) {
        for (int key : chord(chords[line][c])) band.Note(tick, 2 * kBeat, 3, key - 12, 55);
      }
    }
    for (int beat = 0; beat < 8; ++beat) {
      const int tick = start + beat * kBeat;
      drums.Note(tick, 60, 9, beat % 2 ? 38 : 36, beat % 2 ? 90 : 110);
      drums.Note(tick, 40, 9, 42, 70);
      drums.Note(tick + kBeat / 2, 40, 9, 42, 50);
    }
  }
  testing::Track conductor;
  // GM System On: the window's indicator shows the standard the song asks for.
  conductor.Sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).Tempo(0, 600'000).Text(0, "Twinkle", 0x03);
  return testing::Smf(1, kBeat, {conductor.End(), tune.Track(), band.Track(), drums.Track()});
}

}  // namespace tessivo::picture
