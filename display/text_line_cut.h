#pragma once
// Where the song's text runs on from one ListBox1 line into the next.

#include <cstddef>
#include <string>

#include "song_state.h"

namespace tessivo {

// A line as long as the line width was cut there, so its text runs on in the next line.
inline bool IsCutLine(const std::string& line) {
  return line.size() >= static_cast<std::size_t>(kTextLineWidth);
}

}  // namespace tessivo
