#pragma once
// What tessivo-scan tells about one file: the analysis exactly as the player runs it
// before it plays the file, collected from the window parts it writes.

#include <cstdint>
#include <string>
#include <vector>

namespace tessivo::scan {

struct Row {
  int channel = 0;  // 1..16
  std::string text;
  int picture = 0;
};

struct Segment {
  std::int32_t start = 0;
  std::vector<int> programs;  // 16 entries, -1 where no program is known
  std::vector<Row> rows;
  std::int32_t standard = 0;
};

struct Report {
  std::string path;
  bool loaded = false;
  std::int32_t analysis_error = 0;
  std::int32_t standard = 0;
  std::string indicator;
  std::int32_t max_poly = 0;
  int track_count = 0;
  int division = 0;
  std::int64_t length_ms = 0;
  std::string text_encoding;      // the encoding the song's text was read in
  std::vector<std::string> text;  // the ListBox1 lines in UTF-8, as the window shows them
  std::vector<Segment> segments;
};

// Loads and analyses one file through the song state; needs the song buffer allocated.
Report ScanFile(const std::string& path);

std::string ToJson(const Report& report);
std::string ToSummary(const Report& report);

}  // namespace tessivo::scan
