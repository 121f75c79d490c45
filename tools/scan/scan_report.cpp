#include "scan_report.h"

#include <cstdio>

#include "analysis.h"
#include "song_state.h"
#include "window_parts.h"

namespace tessivo::scan {
namespace {

class CollectedText : public TextList {
 public:
  void Clear() override { lines.clear(); }
  void Add(std::string_view raw_line) override { lines.emplace_back(raw_line); }
  std::vector<std::string> lines;
};

class CollectedIndicator : public Indicator {
 public:
  void SetColor(Rgb) override {}
  void SetFontColor(Rgb) override {}
  void SetCaption(std::string_view text) override { caption = text; }
  std::string caption;
};

// Bytes that are not UTF-8 are taken as Latin-1, so the output is always valid JSON.
void AppendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    char escape[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x80) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

std::string FormatLength(std::int64_t ms) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60'000),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

}  // namespace

Report ScanFile(const std::string& path) {
  CollectedText text;
  CollectedIndicator indicator;
  const WindowParts saved = Window;
  Window.ListBox1 = &text;
  Window.Panel21 = &indicator;

  Report report;
  report.path = path;
  report.loaded = LoadSong(path.c_str());
  report.analysis_error = Song.AnalysisError;
  report.standard = Song.SongStandard;
  report.indicator = indicator.caption;
  report.max_poly = Song.MaxPoly;
  report.track_count = report.loaded ? Song.TrackCount : 0;
  report.division = report.loaded ? Song.Division : 0;
  report.length_ms = Song.SongLengthMs;
  report.text = text.lines;
  if (!report.loaded) report.analysis_error = 0;

  for (std::int32_t k = 0; k < Song.SegmentCount; ++k) {
    Segment segment;
    segment.start = Song.SegmentStarts[k];
    for (int channel = 0; channel < kChannelCount; ++channel) {
      const std::uint8_t program = Song.ProgramTimeline[channel][k];
      segment.programs.push_back(program == kNoProgram ? -1 : program);
    }
    segment.standard = Song.SongStandard;
    report.segments.push_back(std::move(segment));
  }
  Window = saved;
  return report;
}

std::string ToJson(const Report& report) {
  std::string out = "{\"path\":";
  AppendJsonString(out, report.path);
  out += ",\"loaded\":";
  out += report.loaded ? "true" : "false";
  out += ",\"analysisError\":" + std::to_string(report.analysis_error);
  out += ",\"standard\":" + std::to_string(report.standard);
  out += ",\"indicator\":";
  AppendJsonString(out, report.indicator);
  out += ",\"maxPoly\":" + std::to_string(report.max_poly);
  out += ",\"trackCount\":" + std::to_string(report.track_count);
  out += ",\"division\":" + std::to_string(report.division);
  out += ",\"lengthMs\":" + std::to_string(report.length_ms);
  out += ",\"text\":[";
  for (std::size_t i = 0; i < report.text.size(); ++i) {
    if (i) out += ',';
    AppendJsonString(out, report.text[i]);
  }
  out += "],\"segments\":[";
  for (std::size_t k = 0; k < report.segments.size(); ++k) {
    const Segment& segment = report.segments[k];
    if (k) out += ',';
    out += "{\"start\":" + std::to_string(segment.start) + ",\"programs\":[";
    for (std::size_t c = 0; c < segment.programs.size(); ++c) {
      if (c) out += ',';
      out += segment.programs[c] < 0 ? "null" : std::to_string(segment.programs[c]);
    }
    out += "],\"rows\":[";
    for (std::size_t r = 0; r < segment.rows.size(); ++r) {
      if (r) out += ',';
      out += "{\"channel\":" + std::to_string(segment.rows[r].channel) + ",\"text\":";
      AppendJsonString(out, segment.rows[r].text);
      out += ",\"picture\":" + std::to_string(segment.rows[r].picture) + "}";
    }
    out += "],\"standard\":" + std::to_string(segment.standard) + "}";
  }
  out += "]}";
  return out;
}

std::string ToSummary(const Report& report) {
  std::string out = report.path + "\n";
  if (!report.loaded)
    return out + "  not read: missing, unreadable, not a regular file or too large\n";
  if (report.analysis_error != 0) {
    out += "  not a playable MIDI file (error " + std::to_string(report.analysis_error) + ")\n";
  }
  out += "  " + std::to_string(report.track_count) + " tracks, division " +
         std::to_string(report.division) + ", length " + FormatLength(report.length_ms) + "\n";
  out += "  standard: " + (report.indicator == " " ? std::string("-") : report.indicator) +
         ", MaxPoly " + std::to_string(report.max_poly) + ", " +
         std::to_string(report.segments.size()) + " program segments\n";
  for (const Segment& segment : report.segments) {
    if (segment.rows.empty()) continue;
    out += "  at " + std::to_string(segment.start) + " s:\n";
    for (const Row& row : segment.rows) out += "    " + row.text + "\n";
  }
  for (const std::string& line : report.text) {
    if (!line.empty()) out += "  | " + line + "\n";
  }
  return out;
}

}  // namespace tessivo::scan
