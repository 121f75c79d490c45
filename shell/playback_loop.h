#pragma once
// The playback control loop's own state: the player's mode names and the loop's four flags.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessivo {

inline constexpr int kModeCount = 7;
extern const std::array<const char*, kModeCount> ModeNames;

// The next timer tick starts the file named in MediaPlayer1's FileName.
extern bool PlayPending;
// A song started by the loop is running; found stopped, it has ended by itself.
extern bool AutoAdvanceArmed;
// The next timer tick stops the player (the last file of the list has ended).
extern bool StopPending;
// A Prev or Next press has already opened the player once.
extern std::int32_t FirstStepDone;

// Panel2's text: `elapsed` whole seconds of a song `length_ms` long; `out` holds kPlayTimeSize
// bytes.
inline constexpr std::size_t kPlayTimeSize = 80;
void FormatPlayTime(std::int32_t elapsed, std::int32_t length_ms, char* out);

// The window caption for a player mode (0..6) and a polyphony peak; `out` holds kCaptionSize bytes.
inline constexpr std::size_t kCaptionSize = 64;
void FormatCaption(int mode, std::int32_t max_poly, char* out);

}  // namespace tessivo
