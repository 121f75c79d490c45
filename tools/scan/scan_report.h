#pragma once
// What tessivo-scan tells about one file: the analysis exactly as the player runs it
// before it plays the file, collected from the window parts it writes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channel_rows.h"
#include "row_tooltip.h"
#include "song_state.h"
#include "standard_evidence.h"

namespace tessivo::scan {

// What the built-in synthesizer plays for a row's request after the song's reset message.
class SoundingLookup {
 public:
  virtual ~SoundingLookup() = default;
  // The song the next questions are about: the SoundFonts it brings go on top of the stack.
  virtual void SetSong(const std::string& /*path*/) {}
  // `voice`: the name the row shows.
  virtual std::optional<SoundingPreset> Ask(std::span<const std::uint8_t> song_reset,
                                            const ChannelRequest& request,
                                            std::string_view voice) = 0;
};

struct Row {
  int channel = 0;  // 1..16
  std::string text;
  int picture = 0;
  // What the channel asks for: its bank select as the analysis keeps it, the program.
  int msb = 0;
  int lsb = 0;
  int program = 0;
  // With a SoundFont: the preset that sounds, or nothing (silence).
  std::optional<SoundingPreset> sounding;
};

struct Segment {
  std::int32_t start = 0;
  std::array<int, kChannelCount> programs{};  // -1 where no program is known
  std::vector<Row> rows;
  std::int32_t standard = 0;
};

struct Report {
  std::string path;
  bool loaded = false;
  std::int32_t analysis_error = 0;
  std::int32_t standard = 0;
  std::string indicator;
  // What decided `standard`, once the first rows are shown.
  EvidenceKind evidence = EvidenceKind::kNone;
  StandardReset reset;
  StandardBank bank;
  std::string evidence_text;  // as the indicator's tooltip says it
  std::int32_t max_poly = 0;
  int track_count = 0;
  int division = 0;
  std::int64_t length_ms = 0;
  std::string text_encoding;      // the encoding the song's text was read in
  // A RIFF MIDI file's own title and artist (its INFO list), in UTF-8; empty when it has none.
  std::string title;
  std::string artist;
  std::vector<std::string> text;  // the ListBox1 lines in UTF-8, as the window shows them
  std::vector<Segment> segments;
  bool sounding_asked = false;  // every row's `sounding` was looked up
};

// Loads and analyses one file through the song state; needs the song buffer allocated. With
// a lookup, every row also tells what sounds.
Report ScanFile(const std::string& path, SoundingLookup* sounding = nullptr);

std::string ToJson(const Report& report);

// How much JSON WriteJson gathers before it hands a piece over.
inline constexpr std::size_t kJsonPiece = 64 * 1024;

// Writes ToJson(ScanFile(path, sounding)) and a newline, handing the text to `write` in pieces
// of about kJsonPiece bytes as each segment is analysed, so a song of thousands of segments is
// never held whole, neither as rows nor as text. False once `write` refused a piece (the rest is
// not handed over).
bool WriteJson(const std::string& path, SoundingLookup* sounding,
               const std::function<bool(std::string_view)>& write);
std::string ToSummary(const Report& report);

}  // namespace tessivo::scan
