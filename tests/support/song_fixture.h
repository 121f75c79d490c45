/*
 * Gives each test a fresh song buffer, cleared segment tables and a Window whose first two parts
 * are recorders owned by the fixture. Analyse copies bytes into the global Song and runs
 * AnalyseSong; a test then reads what the recorders kept, or the segment tables through Starts and
 * Programs. Song and Window are shared by all tests, so SetUp and TearDown must run around each
 * one.
 */
#pragma once
// Binds the analysis to recording window parts and feeds it fixture bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analysis.h"
#include "smf_builder.h"
#include "song_state.h"
#include "window_parts.h"

namespace tessivo::testing {

class RecordingTextList : public TextList {
 public:
  void Clear() override { lines.clear(); }
  void Add(std::string_view raw_line) override { lines.emplace_back(raw_line); }
  void EndUpdate() override { ++completed; }
  std::vector<std::string> lines;
  int completed = 0;
};

class RecordingIndicator : public Indicator {
 public:
  void SetColor(Rgb background) override { color = background; }
  void SetFontColor(Rgb text) override { font_color = text; }
  void SetCaption(std::string_view text) override { caption = text; }
  void SetToolTip(std::string_view text) override { tooltip = text; }
  // The odd start values let a test tell a colour or caption that was set, even to an empty text,
  // from one never touched.
  Rgb color{1, 2, 3};
  Rgb font_color{1, 2, 3};
  std::string caption = "unset";
  std::string tooltip = "unset";
};

class SongTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateMidiFileBuffer());
    ClearSegmentTables();
    Song.SongSize = 0;
    Window = {&list, &indicator, nullptr};
  }
  void TearDown() override {
    // Drops the pointers to list and indicator, which are destroyed with the fixture object.
    Window = {};
    FreeMidiFileBuffer();
    Song.SongSize = 0;
  }

  // Puts the bytes into the song buffer as LoadSong would, without the disk.
  static void PutSong(const Bytes& bytes) {
    // Strictly less, so at least one zero byte follows the song in the cleared buffer.
    ASSERT_LT(bytes.size(), static_cast<std::size_t>(kMidiFileBufferSize));
    std::memset(Song.MidiFileBuffer.get(), 0, kMidiFileBufferSize);
    std::copy(bytes.begin(), bytes.end(), Song.MidiFileBuffer.get());
    Song.SongSize = static_cast<std::int32_t>(bytes.size());
    Song.ReadPos = 0;
    Song.RunningStatus = 0;
    ClearSegmentTables();
  }

  void Analyse(const Bytes& bytes) {
    PutSong(bytes);
    AnalyseSong();
  }

 public:
  // Copies one entry more than there are segments: 2 segments give 3 values.
  static std::vector<std::int32_t> Starts() {
    std::vector<std::int32_t> starts(Song.SegmentStarts.begin(),
                                     Song.SegmentStarts.begin() + Song.SegmentCount + 1);
    return starts;
  }
  static std::vector<int> Programs(int channel) {
    std::vector<int> programs;
    for (std::int32_t k = 0; k < Song.SegmentCount; ++k) {
      programs.push_back(Song.ProgramTimeline[channel][k]);
    }
    return programs;
  }

 protected:
  RecordingTextList list;
  RecordingIndicator indicator;
};

}  // namespace tessivo::testing
