/*
 * Builds MIDI files as byte vectors. A Track collects encoded events through chained calls,
 * Chunk() puts the tag and the size in front, and Song() joins such chunks behind a header that
 * counts them. Values are written as given, with no range checks, so tests can also produce broken
 * files.
 */
#pragma once
// Small Standard MIDI Files built in the test, event by event.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tessivo::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Vlq(std::uint32_t value) {
  // The last byte goes in first, without the continuation bit; higher groups of seven bits are put
  // before it with the bit set. 4800 becomes A5 40, and 0 still gives one byte.
  Bytes out{static_cast<std::uint8_t>(value & 0x7F)};
  while (value >>= 7) out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
  return out;
}

class Track {
 public:
  // Any event: a delta time, then the bytes as they stand in the file.
  Track& Event(std::uint32_t delta, std::initializer_list<std::uint8_t> bytes) {
    Append(Vlq(delta));
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  // Adds no delta time, so the caller supplies that as well. It serves for encodings that Event
  // cannot express.
  Track& Raw(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  Track& NoteOn(std::uint32_t delta, int channel, int key, int velocity = 100) {
    // The channel is merged into the low half of the status byte, so it must lie in 0 to 15;
    // channel 9 gives 0x99.
    return Event(delta, {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key),
                         static_cast<std::uint8_t>(velocity)});
  }
  Track& NoteOff(std::uint32_t delta, int channel, int key) {
    return Event(delta,
                 {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(key), 0x40});
  }
  Track& Program(std::uint32_t delta, int channel, int program) {
    return Event(delta,
                 {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(program)});
  }
  Track& Tempo(std::uint32_t delta, std::uint32_t micros_per_quarter) {
    // Three bytes, highest first: 500,000 microseconds per quarter are written as 07 A1 20. Bits
    // above the 24th are lost.
    return Event(delta, {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(micros_per_quarter >> 16),
                         static_cast<std::uint8_t>(micros_per_quarter >> 8),
                         static_cast<std::uint8_t>(micros_per_quarter)});
  }
  // A system-exclusive event of the file: F0 (or F7), its length, its bytes.
  Track& Sysex(std::uint32_t delta, std::uint8_t status, const Bytes& data) {
    Append(Vlq(delta));
    bytes_.push_back(status);
    // The length covers the data alone, not the status byte; a closing F7 has to be part of the
    // data.
    Append(Vlq(static_cast<std::uint32_t>(data.size())));
    Append(data);
    return *this;
  }
  // Chunk() does not add this mark, so a track without the call ends without one.
  Track& End(std::uint32_t delta = 0) { return Event(delta, {0xFF, 0x2F, 0x00}); }

  Bytes Chunk() const {
    Bytes out = {'M', 'T', 'r', 'k'};
    // The size is taken when the chunk is made and excludes the eight bytes of tag and size.
    const auto size = static_cast<std::uint32_t>(bytes_.size());
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(size >> shift));
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    return out;
  }

 private:
  void Append(const Bytes& more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
  Bytes bytes_;
};

inline Bytes Header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
  return {'M',
          'T',
          'h',
          'd',
          0,
          0,
          0,
          6,
          static_cast<std::uint8_t>(format >> 8),
          static_cast<std::uint8_t>(format),
          static_cast<std::uint8_t>(tracks >> 8),
          static_cast<std::uint8_t>(tracks),
          static_cast<std::uint8_t>(division >> 8),
          static_cast<std::uint8_t>(division)};
}

inline Bytes Song(std::uint16_t format, std::uint16_t division, const std::vector<Track>& tracks) {
  Bytes out = Header(format, static_cast<std::uint16_t>(tracks.size()), division);
  for (const Track& track : tracks) {
    const Bytes chunk = track.Chunk();
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// One channel-0 note of `ticks` at division 480 and the default tempo.
inline Bytes OneNoteSong(std::uint32_t ticks, int key = 60) {
  // 480 ticks make a quarter note, which lasts 0.5 s when no tempo is given, so 4800 ticks last 5
  // s and 960 last 1 s.
  return Song(0, 480, {Track().NoteOn(0, 0, key).NoteOff(ticks, 0, key).End()});
}

}  // namespace tessivo::testing
