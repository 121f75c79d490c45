// libFuzzer target: any bytes, analysed as a song file, keep every table within its
// capacity and the segment timeline well formed.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "analysis.h"
#include "song_input.h"
#include "song_state.h"
#include "window_parts.h"

namespace {

using namespace tessivo;

using fuzz::Check;

// Takes the place of ListBox1 and checks lines as the analysis adds them, so a bad line aborts at
// the call that produced it.
class CheckedTextList : public TextList {
 public:
  void Clear() override { lines = 0; }
  void Add(std::string_view line) override {
    Check(line.size() <= static_cast<std::size_t>(kTextLineWidth));
    Check(line.find('\0') == std::string_view::npos);
    ++lines;
  }
  int lines = 0;
};

class NullIndicator : public Indicator {
 public:
  void SetColor(Rgb) override {}
  void SetFontColor(Rgb) override {}
  void SetCaption(std::string_view caption) override { Check(!caption.empty()); }
};

// Static, because Window keeps pointers to both after an input is done.
CheckedTextList text;
NullIndicator indicator;

// Tests the global Song after an analysis. A rejected file is an ordinary outcome, so the same
// rules must hold with an error set.
void CheckSong() {
  const std::int32_t error = Song.AnalysisError;
  Check(error == kNoError || error == kErrorTrackTooShort || error == kErrorTrackNotFound ||
        error == kErrorNotMidi || error == kErrorHeaderTruncated);
  Check(Song.SegmentCount >= 0 && Song.SegmentCount <= kMaxSegments);
  for (std::int32_t k = 0; k < Song.SegmentCount; ++k) {
    Check(Song.SegmentStarts[k] >= 0 && Song.SegmentStarts[k] < kSegmentSentinel);
    if (k > 0) Check(Song.SegmentStarts[k - 1] < Song.SegmentStarts[k]);
  }
  // The starts rise strictly and the sentinel closes them: with two segments, entries 0 and 1 are
  // starts and entry 2 is the sentinel.
  if (Song.SegmentCount > 0) Check(Song.SegmentStarts[Song.SegmentCount] == kSegmentSentinel);
  for (const auto& timeline : Song.ProgramTimeline) {
    // Covers the two columns behind the last segment, 3 and 4 for three segments, where programs
    // of a longer earlier input could remain.
    for (std::int32_t k = Song.SegmentCount; k < Song.SegmentCount + 2 && k < kSegmentTableSize;
         ++k) {
      Check(timeline[k] == kNoProgram);
    }
  }
  std::int32_t peaks = 0;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    Check(Song.ActiveNotes[channel] >= 0);
    Check(Song.PeakNotes[channel] >= 0);
    Check(Song.ChannelUsed[channel] <= 1);
    peaks += Song.PeakNotes[channel];
  }
  // MaxPoly adds up the channels' own peaks, even if reached at different times: peaks of 3 and 2
  // give 5.
  Check(Song.MaxPoly == peaks);
  // The line being built stays below the full width, while a line handed to Add may reach it.
  Check(Song.TextLineLength >= 0 && Song.TextLineLength < kTextLineWidth);
  Check(Song.ReadPos >= 0 && Song.ReadPos <= Song.SongSize);
  Check(Song.SongLengthMs >= 0);
  Check(Song.SongStandard >= kStandardGm && Song.SongStandard <= kStandardTg300b);
  // The reset kept to explain the standard is the one that set it, at a place of the song.
  const StandardReset& reset = Song.DecidingReset;
  Check(reset.code == Song.SongStandard);
  // With plain GM no reset need have occurred, so track and time are checked only for other
  // standards.
  if (reset.code != kStandardGm) {
    Check(reset.track >= 0 && reset.track < Song.TrackCount);
    Check(reset.ms >= 0 && reset.ms <= Song.SongLengthMs);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= static_cast<std::size_t>(kMidiFileBufferSize)) return 0;
  Window.ListBox1 = &text;
  Window.Panel21 = &indicator;
  fuzz::AnalyseInput(data, size);
  CheckSong();
  return 0;
}
