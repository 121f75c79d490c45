#include "scan_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <iterator>

#include "analysis.h"
#include "channel_rows.h"
#include "show_channels.h"
#include "song_state.h"
#include "text_encoding.h"
#include "variation_table.h"
#include "window_parts.h"

namespace tessivo::scan {
namespace {

// The rows one ShowChannels call writes, in order; a row is complete once its request is told.
// One collector serves every segment of a song: Take hands over the rows and starts afresh.
class CollectedRows : public ChannelRowControls {
 public:
  void SetCaption(int row, std::string_view text) override { captions_[row] = text; }
  void ClearPicture(int) override {}
  void DrawPicture(int row, int index) override { pictures_[row] = index; }
  void SetRequest(int row, const ChannelRequest* request) override {
    if (request == nullptr) return;
    // The caption is not read again once its row is told.
    written_.push_back({.channel = request->channel + 1,
                        .text = std::move(captions_[row]),
                        .picture = pictures_[row],
                        .msb = request->msb,
                        .lsb = request->lsb,
                        .program = request->program,
                        .sounding = std::nullopt});
    requests.push_back(*request);
  }
  std::vector<Row> Take() {
    std::vector<Row> rows;
    rows.reserve(written_.size());
    std::move(written_.begin(), written_.end(), std::back_inserter(rows));
    written_.clear();
    return rows;
  }
  std::vector<ChannelRequest> requests;

 private:
  std::vector<Row> written_;
  std::string captions_[kChannelRowCount];
  int pictures_[kChannelRowCount] = {};
};

class CollectedIndicator : public Indicator {
 public:
  void SetColor(Rgb) override {}
  void SetFontColor(Rgb) override {}
  void SetCaption(std::string_view text) override { caption = text; }
  std::string caption;
};

void AppendNumber(std::string& out, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  out.append(digits, end);
}

bool IsPlainJsonByte(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// Bytes that are not UTF-8 are taken as Latin-1, so the output is always valid JSON.
void AppendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Runs of printable ASCII, nearly every name, go in one piece.
    std::size_t plain = i;
    while (plain < text.size() && IsPlainJsonByte(static_cast<unsigned char>(text[plain]))) ++plain;
    if (plain > i) {
      out.append(text, i, plain - i);
      i = plain;
      if (i == text.size()) break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    char escape[8];
    const std::size_t utf8 = c >= 0x80 ? Utf8SequenceLength(std::string_view(text).substr(i)) : 0;
    if (utf8 > 0) {
      out.append(text, i, utf8);
      i += utf8 - 1;
    } else if (c == '"' || c == '\\') {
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

void AppendEvidence(std::string& out, const Report& report) {
  switch (report.evidence) {
    case EvidenceKind::kNone:
      out += "null";
      return;
    case EvidenceKind::kReset: {
      const ResetPattern* pattern = ResetPatternOf(report.reset.code);
      out += "{\"kind\":";
      AppendJsonString(out, pattern != nullptr ? std::string(pattern->kind) : std::string());
      out += ",\"track\":" + std::to_string(report.reset.track + 1) +
             ",\"ms\":" + std::to_string(report.reset.ms) + "}";
      return;
    }
    case EvidenceKind::kBank:
      out += "{\"kind\":\"bank\",\"channel\":" + std::to_string(report.bank.channel + 1) +
             ",\"msb\":" + std::to_string(report.bank.msb) +
             ",\"lsb\":" + std::to_string(report.bank.lsb) + "}";
      return;
  }
}

void AppendSounding(std::string& out, const std::optional<SoundingPreset>& sounding) {
  if (!sounding) {
    out += "null";
    return;
  }
  out += "{\"bank\":" + std::to_string(sounding->bank) +
         ",\"program\":" + std::to_string(sounding->program) + ",\"name\":";
  AppendJsonString(out, sounding->name);
  out += ",\"fallback\":";
  out += sounding->fallback ? "true" : "false";
  out += ",\"match\":";
  AppendJsonString(out, sounding->match.empty() ? "asked" : sounding->match);
  out += ",\"origin\":";
  AppendJsonString(out, sounding->origin.empty() ? "stack" : sounding->origin);
  out += "}";
}

std::string FormatLength(std::int64_t ms) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60'000),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

}  // namespace

Report ScanFile(const std::string& path, SoundingLookup* sounding) {
  DecodedTextList text;
  CollectedIndicator indicator;
  CollectedRows first_rows;
  const WindowParts saved = Window;
  ChannelRowControls* const saved_rows = ChannelRows;
  Window.ListBox1 = &text;
  Window.Panel21 = &indicator;
  Window.ShowChannels = &ShowChannels;
  ChannelRows = &first_rows;

  Report report;
  report.path = path;
  report.loaded = LoadSong(path.c_str());
  report.analysis_error = Song.AnalysisError;
  report.standard = Song.SongStandard;
  report.indicator = indicator.caption;
  report.evidence = StandardEvidence();
  report.reset = Song.DecidingReset;
  report.bank = Song.DecidingBank;
  if (report.loaded && report.analysis_error == kNoError) {
    std::array<char, kEvidenceTextSize> evidence;
    FormatStandardEvidence(report.standard, evidence);
    report.evidence_text = evidence.data();
  }
  report.max_poly = Song.MaxPoly;
  report.track_count = report.loaded ? Song.TrackCount : 0;
  report.division = report.loaded ? Song.Division : 0;
  report.length_ms = Song.SongLengthMs;
  report.text = text.Lines();
  report.text_encoding = text.Encoding();
  if (!report.loaded) report.analysis_error = 0;
  const ResetMessage song_reset = DecidingResetMessage();
  report.sounding_asked = sounding != nullptr;

  // Each segment's rows as the playback loop shows them when the song reaches it.
  report.segments.reserve(static_cast<std::size_t>(std::max(Song.SegmentCount, 0)));
  CollectedRows rows;
  for (std::int32_t k = 0; k < Song.SegmentCount; ++k) {
    Segment segment;
    segment.start = Song.SegmentStarts[k];
    for (int channel = 0; channel < kChannelCount; ++channel) {
      const std::uint8_t program = Song.ProgramTimeline[channel][k];
      segment.programs[channel] = program == kNoProgram ? -1 : program;
    }
    ChannelRows = &rows;
    Song.CurrentSegment = k;
    rows.requests.clear();
    ShowChannels(0);
    segment.rows = rows.Take();
    if (sounding != nullptr) {
      for (std::size_t r = 0; r < segment.rows.size(); ++r) {
        segment.rows[r].sounding = sounding->Ask(song_reset.View(), rows.requests[r],
                                                 FindVariationName(MsbLsb(segment.rows[r].msb,
                                                                          segment.rows[r].lsb),
                                                                   segment.rows[r].program));
      }
    }
    segment.standard = Song.SongStandard;
    report.segments.push_back(std::move(segment));
  }
  Song.CurrentSegment = 0;
  ChannelRows = saved_rows;
  Window = saved;
  return report;
}

std::string ToJson(const Report& report) {
  std::string out;
  // Reserved from the counts, so a song of thousands of segments grows the text once.
  std::size_t estimate = 512 + report.path.size();
  for (const std::string& line : report.text) estimate += line.size() + 8;
  for (const Segment& segment : report.segments) estimate += 160 + segment.rows.size() * 128;
  out.reserve(estimate);
  out += "{\"path\":";
  AppendJsonString(out, report.path);
  out += ",\"loaded\":";
  out += report.loaded ? "true" : "false";
  out += ",\"analysisError\":";
  AppendNumber(out, report.analysis_error);
  out += ",\"standard\":";
  AppendNumber(out, report.standard);
  out += ",\"indicator\":";
  AppendJsonString(out, report.indicator);
  out += ",\"standardEvidence\":";
  AppendEvidence(out, report);
  out += ",\"maxPoly\":";
  AppendNumber(out, report.max_poly);
  out += ",\"trackCount\":";
  AppendNumber(out, report.track_count);
  out += ",\"division\":";
  AppendNumber(out, report.division);
  out += ",\"lengthMs\":";
  AppendNumber(out, report.length_ms);
  out += ",\"textEncoding\":";
  AppendJsonString(out, report.text_encoding);
  out += ",\"text\":[";
  for (std::size_t i = 0; i < report.text.size(); ++i) {
    if (i) out += ',';
    AppendJsonString(out, report.text[i]);
  }
  out += "],\"segments\":[";
  for (std::size_t k = 0; k < report.segments.size(); ++k) {
    const Segment& segment = report.segments[k];
    if (k) out += ',';
    out += "{\"start\":";
    AppendNumber(out, segment.start);
    out += ",\"programs\":[";
    for (std::size_t c = 0; c < segment.programs.size(); ++c) {
      if (c) out += ',';
      if (segment.programs[c] < 0) {
        out += "null";
      } else {
        AppendNumber(out, segment.programs[c]);
      }
    }
    out += "],\"rows\":[";
    for (std::size_t r = 0; r < segment.rows.size(); ++r) {
      const Row& row = segment.rows[r];
      if (r) out += ',';
      out += "{\"channel\":";
      AppendNumber(out, row.channel);
      out += ",\"text\":";
      AppendJsonString(out, row.text);
      out += ",\"picture\":";
      AppendNumber(out, row.picture);
      out += ",\"msb\":";
      AppendNumber(out, row.msb);
      out += ",\"lsb\":";
      AppendNumber(out, row.lsb);
      out += ",\"program\":";
      AppendNumber(out, row.program);
      if (report.sounding_asked) {
        out += ",\"sounding\":";
        AppendSounding(out, row.sounding);
      }
      out += "}";
    }
    out += "],\"standard\":";
    AppendNumber(out, segment.standard);
    out += "}";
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
  if (!report.evidence_text.empty()) out += "  decided by: " + report.evidence_text + "\n";
  for (const Segment& segment : report.segments) {
    if (segment.rows.empty()) continue;
    out += "  at " + std::to_string(segment.start) + " s:\n";
    for (const Row& row : segment.rows) {
      out += "    " + row.text;
      if (report.sounding_asked) {
        if (!row.sounding) {
          out += "  (silent: nothing in the SoundFont)";
        } else {
          out += "  (plays " + row.sounding->name + ", bank " + std::to_string(row.sounding->bank) +
                 " program " + std::to_string(row.sounding->program);
          if (!row.sounding->origin.empty()) out += ", " + row.sounding->origin;
          if (!row.sounding->match.empty()) out += ", " + row.sounding->match;
          out += row.sounding->fallback ? ", a fallback)" : ")";
        }
      }
      out += "\n";
    }
  }
  for (const std::string& line : report.text) {
    if (!line.empty()) out += "  | " + line + "\n";
  }
  return out;
}

}  // namespace tessivo::scan
