// Every real file of the corpus is analysed without error inside the tables' capacities;
// files that are not MIDI give their header error.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "song_fixture.h"

namespace tessivo::testing {
namespace {

namespace fs = std::filesystem;

struct CatalogueEntry {
  std::string category;
  double duration_s = -1;
  std::string notes;
};

// Splits one CSV line, quotes respected.
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::map<std::string, CatalogueEntry> ReadCatalogue(const fs::path& folder) {
  std::map<std::string, CatalogueEntry> entries;
  std::ifstream in(folder / "catalogue.csv");
  std::string line;
  std::getline(in, line);
  const auto header = CsvFields(line);
  auto column = [&](const char* name) {
    return std::find(header.begin(), header.end(), name) - header.begin();
  };
  const auto file = column("file"), category = column("category"), duration = column("duration_s"),
             notes = column("notes");
  while (std::getline(in, line)) {
    const auto fields = CsvFields(line);
    if (fields.size() != header.size()) continue;
    CatalogueEntry entry{fields[category], -1, fields[notes]};
    if (!fields[duration].empty()) entry.duration_s = std::stod(fields[duration]);
    entries[fields[file]] = entry;
  }
  return entries;
}

class CorpusTest : public SongTest {};

TEST_F(CorpusTest, EveryFileIsAnalysedWithinCapacity) {
  const fs::path folder = TESSIVO_CORPUS_DIR;
  if (!fs::exists(folder / "catalogue.csv")) GTEST_SKIP() << "no corpus at " << folder;
  const auto catalogue = ReadCatalogue(folder);
  ASSERT_GT(catalogue.size(), 100u);
  int on_time = 0, timed = 0;

  for (const auto& [name, entry] : catalogue) {
    SCOPED_TRACE(name);
    LoadSong((folder / name).c_str());
    const bool midi = entry.category != "not-midi";  // RIFF MIDI files are read inside
    if (!midi) {
      EXPECT_TRUE(Song.AnalysisError == kErrorNotMidi ||
                  Song.AnalysisError == kErrorHeaderTruncated);
      EXPECT_EQ(indicator.caption, " ");
      continue;
    }
    if (entry.category != "malformed") {
      EXPECT_TRUE(Song.AnalysisError == kNoError || Song.AnalysisError == kErrorTrackTooShort ||
                  Song.AnalysisError == kErrorTrackNotFound)
          << Song.AnalysisError;
    }
    ASSERT_GE(Song.SegmentCount, 0);
    ASSERT_LE(Song.SegmentCount, kMaxSegments);
    for (std::int32_t k = 0; k + 1 < Song.SegmentCount; ++k) {
      ASSERT_LT(Song.SegmentStarts[k], Song.SegmentStarts[k + 1]);
    }
    if (Song.SegmentCount > 0) {
      EXPECT_EQ(Song.SegmentStarts[Song.SegmentCount], kSegmentSentinel);
    }
    EXPECT_LT(Song.TextLineLength, kTextLineWidth);
    for (const std::string& line : list.lines) EXPECT_LE(line.size(), 80u);
    EXPECT_GE(Song.MaxPoly, 0);

    // The catalogue's durations come from an independent reader with a song-wide tempo map;
    // where the file is sound, our clock must agree to the millisecond it rounds to. Format 2
    // is left out: there each track is its own song, and the catalogue plays them in a row.
    if (Song.AnalysisError == kNoError && entry.duration_s >= 0 && entry.category != "malformed" &&
        Song.Format != 2 && entry.notes.find("anomalies") == std::string::npos) {
      ++timed;
      const double ours = Song.SongLengthMs / 1000.0;
      if (std::abs(ours - entry.duration_s) <= 0.011) {
        ++on_time;
      } else {
        ADD_FAILURE() << "length " << ours << " s, catalogue " << entry.duration_s << " s";
      }
    }
  }
  EXPECT_GT(timed, 50);
  EXPECT_EQ(on_time, timed);
}

}  // namespace
}  // namespace tessivo::testing
