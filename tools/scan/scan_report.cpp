/*
 * Runs a song through the global song state and turns what the window would show into a Report,
 * JSON or a plain summary. Scan does the work for both entry points: it points the window parts at
 * collectors, loads the song, hands over the head, then replays ShowChannels segment by segment.
 * ScanFile copies each segment into a Report, while WriteJson turns each into text at once and
 * passes it on in pieces. Song, Window and ChannelRows are shared globals, so two scans must not
 * run at the same time.
 */
#include "scan_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <utility>

#include "analysis.h"
#include "channel_rows.h"
#include "show_channels.h"
#include "song_state.h"
#include "song_titles.h"
#include "text_encoding.h"
#include "variation_table.h"
#include "window_parts.h"

namespace tessivo::scan {
namespace {

// A row as one ShowChannels call tells it: its caption at that moment and its request.
struct ToldRow {
  std::string text;
  int picture = 0;
  ChannelRequest request;
};

// The rows one ShowChannels call writes, in order; a row is complete once its request is told.
// One collector serves every segment of a song: Restart forgets the rows told but keeps their
// storage, so a song of thousands of segments allocates for its first few only.
class CollectedRows : public ChannelRowControls {
 public:
  void SetCaption(int row, std::string_view text) override { captions_[row].assign(text); }
  void ClearPicture(int) override {}
  void DrawPicture(int row, int index) override { pictures_[row] = index; }
  void SetRequest(int row, const ChannelRequest* request) override {
    // A row without a request is not told: count_ stays, so the rows told are numbered without
    // gaps and may be fewer than the window's.
    if (request == nullptr) return;
    // Slots left over from earlier segments are filled again, and the vector grows only once
    // count_ has passed them all.
    if (count_ == told_.size()) told_.emplace_back();
    ToldRow& told = told_[count_++];
    // The caption is not read again once its row is told.
    told.text.swap(captions_[row]);
    // After the swap this holds the text of whatever row last used the slot. Clearing it keeps
    // that text from turning up as a caption later, yet leaves its storage for the next one.
    captions_[row].clear();
    told.picture = pictures_[row];
    told.request = *request;
  }
  void Restart() { count_ = 0; }
  // The span points into told_, so it holds until the next row is told or Restart is called.
  std::span<const ToldRow> Told() const { return {told_.data(), count_}; }

 private:
  std::vector<ToldRow> told_;
  std::size_t count_ = 0;
  std::string captions_[kChannelRowCount];
  int pictures_[kChannelRowCount] = {};
};

// Keeps the last caption set; colours have no place in the report.
class CollectedIndicator : public Indicator {
 public:
  void SetColor(Rgb) override {}
  void SetFontColor(Rgb) override {}
  void SetCaption(std::string_view text) override { caption = text; }
  std::string caption;
};

void AppendNumber(std::string& out, std::int64_t value) {
  // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of room
  // and its error code is not looked at.
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  out.append(digits, end);
}

// DEL (0x7f) passes as plain, since JSON requires escapes just for control characters below 0x20,
// the quote and the backslash.
bool IsPlainJsonByte(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// Bytes that are not UTF-8 are taken as Latin-1, so the output is always valid JSON.
void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Runs of printable ASCII, nearly every name, go in one piece.
    std::size_t plain = i;
    while (plain < text.size() && IsPlainJsonByte(static_cast<unsigned char>(text[plain]))) ++plain;
    if (plain > i) {
      out.append(text.substr(i, plain - i));
      // Moves to the byte that ended the run; the rest of this pass deals with that one byte or
      // sequence.
      i = plain;
      if (i == text.size()) break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    char escape[8];
    const std::size_t utf8 = c >= 0x80 ? Utf8SequenceLength(text.substr(i)) : 0;
    if (utf8 > 0) {
      out.append(text.substr(i, utf8));
      // One less than the length, as the loop adds the last step: a sequence of 3 bytes at 5
      // leaves i at 7, and the next pass starts at 8.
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
      // No pattern for the code gives an empty kind, so the object keeps the same keys. Tracks
      // count from 0 inside and from 1 in the output, as channels do.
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

void AppendSounding(std::string& out, const SoundingPreset* sounding) {
  if (sounding == nullptr) {
    out += "null";
    return;
  }
  out += "{\"bank\":";
  AppendNumber(out, sounding->bank);
  out += ",\"program\":";
  AppendNumber(out, sounding->program);
  out += ",\"name\":";
  AppendJsonString(out, sounding->name);
  out += ",\"fallback\":";
  out += sounding->fallback ? "true" : "false";
  out += ",\"match\":";
  // An empty match or origin stands for the ordinary case and is spelled out here as "asked" or
  // "stack"; ToSummary leaves it out instead.
  AppendJsonString(out, sounding->match.empty() ? "asked" : sounding->match);
  out += ",\"origin\":";
  AppendJsonString(out, sounding->origin.empty() ? "stack" : sounding->origin);
  out += ",\"keys_from_standard_kit\":";
  out += sounding->keys_from_standard_kit ? "true" : "false";
  out += "}";
}

// Everything of a report before its segments' contents, up to the segments' opening bracket.
void AppendHead(std::string& out, const Report& report) {
  // The object and its segments array are left open at the end. The caller appends the segments
  // and then kTail, which closes both.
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
  for (const auto& [key, value] :
       {std::pair{",\"title\":", &report.title}, std::pair{",\"artist\":", &report.artist}}) {
    // An empty title or artist has no key at all, so a reader of the JSON must allow for either to
    // be missing.
    if (value->empty()) continue;
    out += key;
    AppendJsonString(out, *value);
  }
  out += ",\"text\":[";
  for (std::size_t i = 0; i < report.text.size(); ++i) {
    if (i) out += ',';
    AppendJsonString(out, report.text[i]);
  }
  out += "],\"segments\":[";
}

constexpr std::string_view kTail = "]}";

// A segment as the report tells it, whether held in a Report or just written by ShowChannels.
struct SegmentView {
  std::int32_t start = 0;
  // Borrowed: the array must outlive the view. In Scan it is one buffer overwritten for each
  // segment.
  const std::array<int, kChannelCount>* programs = nullptr;
  std::size_t row_count = 0;
  std::int32_t standard = 0;
};

// Room for an int in decimal, its sign included.
constexpr std::size_t kIntDigits = 11;
// Every fixed part of a row's JSON up to its sounding, with room for six numbers and the text's
// quotes.
constexpr std::size_t kRowNumbersSize = 64 + 6 * kIntDigits;
// Longer row texts go through the general string writer.
constexpr std::size_t kPlainRowText = 256;

// A borrowed view of a row: text and sounding point into the ToldRow or Row it was made from, so
// it must not outlive that.
struct RowView {
  int channel = 0;
  std::string_view text;
  int picture = 0;
  int msb = 0;
  int lsb = 0;
  int program = 0;
  const SoundingPreset* sounding = nullptr;
};

// Fixed-size pieces of a row written in place: thousands of segments of 16 rows each make this
// the bulk of a busy song's JSON.
template <std::size_t N>
char* Put(char* at, const char (&text)[N]) {
  // N counts the literal's closing NUL, which must not reach the output, hence N - 1 here and in
  // the returned position.
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}

char* PutNumber(char* at, int value) {
  // An int needs at most 11 characters, as in -2147483648, so this cannot fail as long as the
  // caller has left kIntDigits bytes free.
  return std::to_chars(at, at + kIntDigits, value).ptr;
}

// A row up to its sounding: its numbers and, when it is plain ASCII, its text in one go.
void AppendRowNumbers(std::string& out, const RowView& row) {
  // Plain text needs no escaping and so has a known size, which lets the whole row be written into
  // space reserved once.
  const bool plain =
      row.text.size() <= kPlainRowText && std::all_of(row.text.begin(), row.text.end(), [](char c) {
        return IsPlainJsonByte(static_cast<unsigned char>(c));
      });
  const std::size_t start = out.size();
  // Grows to an upper bound, writes through a raw pointer, then cuts back to what was used. The
  // fixed pieces and quotes come to 57 characters and five numbers to at most 55, so 112 of the
  // 130 are used at most, beside the text. A longer or further key has to fit in this room too.
  out.resize(start + kRowNumbersSize + (plain ? row.text.size() : 0));
  char* at = Put(out.data() + start, "{\"channel\":");
  at = PutNumber(at, row.channel);
  at = Put(at, ",\"text\":");
  if (plain) {
    *at++ = '"';
    at = std::copy(row.text.begin(), row.text.end(), at);
    *at++ = '"';
  } else {
    // The general writer appends to the string, so the unused room must be cut off first. It may
    // also move the storage, which is why `at` is worked out afresh from text_end.
    out.resize(static_cast<std::size_t>(at - out.data()));
    AppendJsonString(out, row.text);
    const std::size_t text_end = out.size();
    out.resize(text_end + kRowNumbersSize);
    at = out.data() + text_end;
  }
  at = Put(at, ",\"picture\":");
  at = PutNumber(at, row.picture);
  at = Put(at, ",\"msb\":");
  at = PutNumber(at, row.msb);
  at = Put(at, ",\"lsb\":");
  at = PutNumber(at, row.lsb);
  at = Put(at, ",\"program\":");
  at = PutNumber(at, row.program);
  // Drops the unused room. The row's closing brace is left to AppendSegment, which may put the
  // sounding before it.
  out.resize(static_cast<std::size_t>(at - out.data()));
}

// `row(r)` gives row r as a RowView.
template <class RowAt>
void AppendSegment(std::string& out, bool first, const SegmentView& segment, bool sounding_asked,
                   RowAt row_at) {
  if (!first) out += ',';
  out += "{\"start\":";
  AppendNumber(out, segment.start);
  out += ",\"programs\":[";
  for (std::size_t c = 0; c < segment.programs->size(); ++c) {
    if (c) out += ',';
    const int program = (*segment.programs)[c];
    // Scan stores -1 for a channel without a program in this segment; program 0 is a real one and
    // is written as a number.
    if (program < 0) {
      out += "null";
    } else {
      AppendNumber(out, program);
    }
  }
  out += "],\"rows\":[";
  for (std::size_t r = 0; r < segment.row_count; ++r) {
    const RowView row = row_at(r);
    if (r) out += ',';
    AppendRowNumbers(out, row);
    // The key is there only when a lookup was asked for, so a missing key means "not asked" and
    // null means that no preset was found.
    if (sounding_asked) {
      out += ",\"sounding\":";
      AppendSounding(out, row.sounding);
    }
    out += "}";
  }
  out += "],\"standard\":";
  AppendNumber(out, segment.standard);
  out += "}";
}

RowView ViewOf(const ToldRow& told, const std::optional<SoundingPreset>* sounding) {
  // The request's channel counts from 0, the report's from 1; ScanFile makes the same shift. A
  // null `sounding` and an empty optional both give a null pointer in the view.
  return {.channel = told.request.channel + 1,
          .text = told.text,
          .picture = told.picture,
          .msb = told.request.msb,
          .lsb = told.request.lsb,
          .program = told.request.program,
          .sounding = sounding != nullptr && *sounding ? &**sounding : nullptr};
}

// Loads and analyses one file through the song state with the window parts redirected to
// collectors: `head(report)` gets the report without segments, then `segment(view, told,
// soundings)` each segment in turn as the playback loop shows it when the song reaches it
// (`soundings` is empty without a lookup).
template <class Head, class EachSegment>
void Scan(const std::string& path, SoundingLookup* sounding, Report& report, Head head,
          EachSegment each_segment) {
  DecodedTextList text;
  CollectedIndicator indicator;
  CollectedRows first_rows;
  // The collectors are locals of this function while Window and ChannelRows are global, so the old
  // values must be put back before it returns, or later calls would write to dead objects.
  const WindowParts saved = Window;
  ChannelRowControls* const saved_rows = ChannelRows;
  Window.ListBox1 = &text;
  Window.Panel21 = &indicator;
  Window.ShowChannels = &ShowChannels;
  // Rows shown during loading go to a collector that is not read; those of the report come from
  // the loop below.
  ChannelRows = &first_rows;

  report.path = path;
  // Has to follow the redirection above, since the text lines and the indicator's caption are read
  // from the collectors afterwards.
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
  const SongTitles titles = LoadedSongTitles(path);
  report.title = titles.title;
  report.artist = titles.artist;
  // A file that was not loaded was not analysed either, so it reports error 0 and `loaded` alone
  // tells the failure.
  if (!report.loaded) report.analysis_error = 0;
  const ResetMessage song_reset = DecidingResetMessage();
  report.sounding_asked = sounding != nullptr;
  // Comes before the first Ask, so that the answers are for this song and not for the one scanned
  // before it.
  if (sounding != nullptr) sounding->SetSong(path);
  // Everything but the segments must be in the report by now: WriteJson turns it into text inside
  // this call, and a field set later would be missing from its output.
  head(static_cast<const Report&>(report));

  CollectedRows rows;
  std::vector<std::optional<SoundingPreset>> soundings;
  std::array<int, kChannelCount> programs{};
  for (std::int32_t k = 0; k < Song.SegmentCount; ++k) {
    for (int channel = 0; channel < kChannelCount; ++channel) {
      const std::uint8_t program = Song.ProgramTimeline[channel][k];
      programs[channel] = program == kNoProgram ? -1 : program;
    }
    ChannelRows = &rows;
    // The segment number and the emptied collector must be in place before ShowChannels runs, as
    // its argument is the same each time.
    Song.CurrentSegment = k;
    rows.Restart();
    ShowChannels(0);
    const std::span<const ToldRow> told = rows.Told();
    soundings.clear();
    if (sounding != nullptr) {
      for (const ToldRow& row : told) {
        // One answer is added per told row, empty ones included, so soundings[r] belongs to
        // told[r].
        soundings.push_back(sounding->Ask(
            song_reset.View(), row.request,
            FindVariationName(MsbLsb(row.request.msb, row.request.lsb), row.request.program)));
      }
    }
    // The programs, rows and soundings handed over are buffers reused for the next segment, so the
    // callback has to copy or write out what it needs before it returns.
    each_segment(SegmentView{.start = Song.SegmentStarts[k],
                             .programs = &programs,
                             .row_count = told.size(),
                             .standard = Song.SongStandard},
                 told, std::span<const std::optional<SoundingPreset>>(soundings));
  }
  Song.CurrentSegment = 0;
  ChannelRows = saved_rows;
  Window = saved;
}

// Minutes are not split into hours: 185250 ms gives 3:05.250, and a full hour gives 60:00.000.
std::string FormatLength(std::int64_t ms) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60'000),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

}  // namespace

Report ScanFile(const std::string& path, SoundingLookup* sounding) {
  Report report;
  Scan(
      path, sounding, report,
      [&](const Report&) {
        // Clamped first, because a negative count would turn into a huge size_t and make reserve
        // throw.
        report.segments.reserve(static_cast<std::size_t>(std::max(Song.SegmentCount, 0)));
      },
      [&](const SegmentView& view, std::span<const ToldRow> told,
          std::span<const std::optional<SoundingPreset>> soundings) {
        Segment segment;
        segment.start = view.start;
        segment.programs = *view.programs;
        segment.standard = view.standard;
        segment.rows.reserve(told.size());
        for (std::size_t r = 0; r < told.size(); ++r) {
          // Copies the row's text and sounding, since the originals are overwritten by the next
          // segment while the Report lives on.
          segment.rows.push_back({.channel = told[r].request.channel + 1,
                                  .text = told[r].text,
                                  .picture = told[r].picture,
                                  .msb = told[r].request.msb,
                                  .lsb = told[r].request.lsb,
                                  .program = told[r].request.program,
                                  .sounding = r < soundings.size() ? soundings[r] : std::nullopt});
        }
        report.segments.push_back(std::move(segment));
      });
  return report;
}

// Gives the same object as WriteJson, through the same helpers, but from a finished Report, in one
// string and without the line break at the end.
std::string ToJson(const Report& report) {
  std::string out;
  // Reserved from the counts, so a song of thousands of segments grows the text once.
  std::size_t estimate = 512 + report.path.size();
  for (const std::string& line : report.text) estimate += line.size() + 8;
  for (const Segment& segment : report.segments) estimate += 160 + segment.rows.size() * 128;
  out.reserve(estimate);
  AppendHead(out, report);
  for (std::size_t k = 0; k < report.segments.size(); ++k) {
    const Segment& segment = report.segments[k];
    AppendSegment(out, k == 0,
                  SegmentView{.start = segment.start,
                              .programs = &segment.programs,
                              .row_count = segment.rows.size(),
                              .standard = segment.standard},
                  report.sounding_asked, [&](std::size_t r) {
                    const Row& row = segment.rows[r];
                    return RowView{.channel = row.channel,
                                   .text = row.text,
                                   .picture = row.picture,
                                   .msb = row.msb,
                                   .lsb = row.lsb,
                                   .program = row.program,
                                   .sounding = row.sounding ? &*row.sounding : nullptr};
                  });
  }
  out += kTail;
  return out;
}

// Writes a song without holding all its segments: each becomes text as soon as it is shown. The
// result is false once any piece could not be written.
bool WriteJson(const std::string& path, SoundingLookup* sounding,
               const std::function<bool(std::string_view)>& write) {
  std::string out;
  // The extra quarter leaves room for the segment that takes the text past kJsonPiece, as the size
  // is checked after a segment has been added.
  out.reserve(kJsonPiece + kJsonPiece / 4);
  bool written = true;
  bool first = true;
  const auto hand_over = [&] {
    // After a failed write nothing more is handed over, but the scan runs on to its end, so the
    // globals are restored. The text is still cleared each time, which keeps memory bounded.
    if (written && !write(out)) written = false;
    out.clear();
  };
  Report report;
  Scan(
      path, sounding, report, [&](const Report& head) { AppendHead(out, head); },
      [&](const SegmentView& view, std::span<const ToldRow> told,
          std::span<const std::optional<SoundingPreset>> soundings) {
        AppendSegment(out, first, view, sounding != nullptr, [&](std::size_t r) {
          return ViewOf(told[r], r < soundings.size() ? &soundings[r] : nullptr);
        });
        first = false;
        // Pieces end between segments, so one may be longer than kJsonPiece by up to a segment.
        if (out.size() >= kJsonPiece) hand_over();
      });
  out += kTail;
  out += '\n';
  // Hands over what is left whatever its size; a short song goes out here in a single piece.
  hand_over();
  return written;
}

std::string ToSummary(const Report& report) {
  std::string out = report.path + "\n";
  if (!report.loaded)
    return out + "  not read: missing, unreadable, not a regular file or too large\n";
  // Unlike a file that was not read, one with an analysis error goes on to the lines below, with
  // whatever counts and text the scan gave.
  if (report.analysis_error != 0) {
    out += "  not a playable MIDI file (error " + std::to_string(report.analysis_error) + ")\n";
  }
  if (!report.title.empty()) out += "  title: " + report.title + "\n";
  if (!report.artist.empty()) out += "  artist: " + report.artist + "\n";
  out += "  " + std::to_string(report.track_count) + " tracks, division " +
         std::to_string(report.division) + ", length " + FormatLength(report.length_ms) + "\n";
  // A caption of a single space is the indicator's blank state, shown as a dash.
  out += "  standard: " + (report.indicator == " " ? std::string("-") : report.indicator) +
         ", MaxPoly " + std::to_string(report.max_poly) + ", " +
         std::to_string(report.segments.size()) + " program segments\n";
  if (!report.evidence_text.empty()) out += "  decided by: " + report.evidence_text + "\n";
  for (const Segment& segment : report.segments) {
    // Segments without rows get no heading, though the count above includes them, so fewer "at"
    // lines than segments is normal.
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
          // Origin and match are named only when they are not the ordinary case, which keeps the
          // usual line short.
          if (!row.sounding->origin.empty()) out += ", " + row.sounding->origin;
          if (!row.sounding->match.empty()) out += ", " + row.sounding->match;
          if (row.sounding->keys_from_standard_kit) out += ", keys it lacks from the Standard kit";
          out += row.sounding->fallback ? ", a fallback)" : ")";
        }
      }
      out += "\n";
    }
  }
  for (const std::string& line : report.text) {
    // Blank text lines are left out here, while the JSON keeps them.
    if (!line.empty()) out += "  | " + line + "\n";
  }
  return out;
}

}  // namespace tessivo::scan
