#pragma once
// RIFF fixtures: chunks and forms built from their parts, as a RIFF MIDI file (.rmi) holds them.

#include <string_view>

#include "smf_builder.h"

namespace tessivo::testing {

inline Bytes LittleEndian32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// A four-character id, the body's size, the body and, after an odd-sized one, a pad byte.
inline Bytes RiffChunk(std::string_view id, const Bytes& body) {
  Bytes out(id.begin(), id.end());
  Append(out, LittleEndian32(static_cast<std::uint32_t>(body.size())));
  Append(out, body);
  if (body.size() % 2 != 0) out.push_back(0);
  return out;
}

// "RIFF", the size of what follows, the form type, the chunks.
inline Bytes RiffForm(std::string_view form, std::initializer_list<Bytes> chunks) {
  Bytes content(form.begin(), form.end());
  for (const Bytes& chunk : chunks) Append(content, chunk);
  Bytes out{'R', 'I', 'F', 'F'};
  Append(out, LittleEndian32(static_cast<std::uint32_t>(content.size())));
  Append(out, content);
  return out;
}

// A RIFF MIDI file as most writers make it: the song in the "data" chunk, nothing else.
inline Bytes Rmid(const Bytes& song) {
  return RiffForm("RMID", {RiffChunk("data", song)});
}

}  // namespace tessivo::testing
