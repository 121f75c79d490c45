#pragma once
// Tiny Standard MIDI File fixtures, built event by event so that a test reads like the
// file it describes.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tessivo::testing {

using Bytes = std::vector<std::uint8_t>;

// A variable-length quantity, most significant group first.
inline Bytes vlq(std::uint32_t value) {
  Bytes out{static_cast<std::uint8_t>(value & 0x7F)};
  while (value >>= 7) out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
  return out;
}

inline void Append(Bytes& to, const Bytes& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

inline Bytes BigEndian(std::uint32_t value, int width) {
  Bytes out;
  for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  return out;
}

class Track {
 public:
  // An event: its delta time, then the bytes as they stand in the file.
  Track& Event(std::uint32_t delta, std::initializer_list<std::uint8_t> bytes) {
    Append(data_, vlq(delta));
    data_.insert(data_.end(), bytes);
    return *this;
  }
  Track& Raw(const Bytes& bytes) {
    Append(data_, bytes);
    return *this;
  }
  Track& NoteOn(std::uint32_t delta, int channel, int key, int velocity = 100) {
    return Event(delta, {Status(0x90, channel), Byte(key), Byte(velocity)});
  }
  Track& NoteOff(std::uint32_t delta, int channel, int key) {
    return Event(delta, {Status(0x80, channel), Byte(key), 0});
  }
  Track& Program(std::uint32_t delta, int channel, int program) {
    return Event(delta, {Status(0xC0, channel), Byte(program)});
  }
  Track& Control(std::uint32_t delta, int channel, int controller, int value) {
    return Event(delta, {Status(0xB0, channel), Byte(controller), Byte(value)});
  }
  Track& Bank(std::uint32_t delta, int channel, int msb, int lsb) {
    return Control(delta, channel, 0, msb).Control(0, channel, 32, lsb);
  }
  Track& Tempo(std::uint32_t delta, std::uint32_t micros_per_quarter) {
    return Meta(delta, 0x51, BigEndian(micros_per_quarter, 3));
  }
  Track& Meta(std::uint32_t delta, int type, const Bytes& data) {
    Append(data_, vlq(delta));
    data_.push_back(0xFF);
    data_.push_back(Byte(type));
    Append(data_, vlq(static_cast<std::uint32_t>(data.size())));
    Append(data_, data);
    return *this;
  }
  Track& Text(std::uint32_t delta, std::string_view text, int type = 0x01) {
    return Meta(delta, type, Bytes(text.begin(), text.end()));
  }
  // A system-exclusive (F0) or escape (F7) event: the status, the length, the bytes.
  Track& Sysex(std::uint32_t delta, const Bytes& body, std::uint8_t status = 0xF0) {
    Append(data_, vlq(delta));
    data_.push_back(status);
    Append(data_, vlq(static_cast<std::uint32_t>(body.size())));
    Append(data_, body);
    return *this;
  }
  Track& End(std::uint32_t delta = 0) { return Event(delta, {0xFF, 0x2F, 0x00}); }

  const Bytes& Events() const { return data_; }

  // The whole chunk: "MTrk", the length, the events.
  Bytes Chunk() const {
    Bytes out{'M', 'T', 'r', 'k'};
    Append(out, BigEndian(static_cast<std::uint32_t>(data_.size()), 4));
    Append(out, data_);
    return out;
  }

 private:
  static std::uint8_t Status(int kind, int channel) {
    return static_cast<std::uint8_t>(kind | (channel & 0x0F));
  }
  static std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

  Bytes data_;
};

inline Bytes Header(int format, int track_count, int division) {
  Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
  Append(out, BigEndian(format, 2));
  Append(out, BigEndian(track_count, 2));
  Append(out, BigEndian(division, 2));
  return out;
}

// The bytes as a string, for writing a file.
inline std::string AsString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A whole file: the header and the given tracks, whose number the header announces.
inline Bytes Smf(int format, int division, std::initializer_list<Track> tracks) {
  Bytes out = Header(format, static_cast<int>(tracks.size()), division);
  for (const Track& track : tracks) Append(out, track.Chunk());
  return out;
}

}  // namespace tessivo::testing
