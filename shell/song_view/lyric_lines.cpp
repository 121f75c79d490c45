/*
 * Turns a song's lyric events into lines for display and finds the place in them at a given time.
 * SongLyrics picks one track's events and decodes them, BuildLyricLines passes their texts through
 * a LineMaker, and FindLyricPlace searches the finished lines by time. The song as a whole decides
 * how it is split: by its own marks, by one phrase per event, or by pauses and width. The events
 * have to come in time order, since nothing here sorts them and the search relies on it.
 */
#include "lyric_lines.h"

#include <algorithm>
#include <map>
#include <set>

#include "text_encoding.h"

namespace tessivo {
namespace {

constexpr char kNewLine = '/';
constexpr char kNewVerse = '\\';
constexpr char kKaraokeHeader = '@';

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

bool IsBreak(char c) {
  return c == '\r' || c == '\n';
}

constexpr char32_t kFirstWideCharacter = 0x2E80;  // CJK radicals; kana, ideographs, Hangul after

// Characters, not bytes, the wide ones of East Asian scripts counted twice.
std::size_t Width(const std::string& text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Continuation bytes are passed over, so each character is counted once, at its lead byte.
    if ((byte & 0xC0) == 0x80) continue;
    char32_t code = byte;
    if (byte >= 0xF0) {
      code = kFirstWideCharacter;  // beyond the first plane: ideographs mostly
    } else if (byte >= 0xE0 && i + 2 < text.size()) {
      // The bytes E3 81 82 give 0x3042, which is past the limit and counts two. A two-byte
      // character keeps its lead byte as code, far below the limit, and counts one.
      code = static_cast<char32_t>((byte & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 |
                                   (text[i + 2] & 0x3F));
    }
    width += code >= kFirstWideCharacter ? 2 : 1;
  }
  return width;
}

// A slash or backslash marks a line only at the front of a text, a CR or LF anywhere in it.
bool MarksLines(const std::string& text) {
  return (!text.empty() && (text.front() == kNewLine || text.front() == kNewVerse)) ||
         std::any_of(text.begin(), text.end(), IsBreak);
}

// Words with a space between them: a whole phrase in one event.
bool HoldsPhrase(const std::string& text) {
  // Spaces at the ends don't count: " love " is one word, "my love" a phrase. In a text of spaces
  // alone, first is the end and last the beginning, so the first test fails.
  const auto first = std::find_if_not(text.begin(), text.end(), IsSpace);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), IsSpace).base();
  return first < last && std::any_of(first, last, IsSpace);
}

// Gathers syllables into one pending line and appends it to the caller's vector when it ends. The
// vector must outlive the maker, and a last EndLine is needed or the pending line is lost.
class LineMaker {
 public:
  explicit LineMaker(std::vector<LyricLine>& lines) : lines_(lines) {}

  void Add(std::int64_t micros, std::string text) {
    // No empty syllable gets in, which is what lets front() and back() be taken on the texts
    // below.
    if (text.empty()) return;
    // A long line goes on in the next one from a word's start, or from any syllable once
    // it is much too long.
    const bool starts_word = IsSpace(text.front()) || current_.syllables.empty() ||
                             IsSpace(current_.syllables.back().text.back());
    // The width is tested before the new text is added, so a line at 59 still takes a whole word.
    // At 60 the next word starts a new line; at 72 any syllable does.
    if ((starts_word && width_ >= kLyricLineWidth) ||
        width_ >= kLyricLineWidth + kLyricLineOverflow) {
      EndLine();
    }
    width_ += Width(text);
    current_.syllables.push_back({micros, std::move(text)});
  }

  // Safe to call with nothing pending: an empty line is never appended, so repeated breaks leave
  // no blank lines.
  void EndLine() {
    auto& syllables = current_.syllables;
    // Spaces at either end of a line show as nothing.
    while (!syllables.empty()) {
      std::string& first = syllables.front().text;
      first.erase(first.begin(), std::find_if_not(first.begin(), first.end(), IsSpace));
      if (!first.empty()) break;
      // A syllable of spaces alone goes entirely, and the next one is then trimmed in its turn: "
      // ", " la", "la " becomes "la", "la".
      syllables.erase(syllables.begin());
    }
    while (!syllables.empty()) {
      std::string& last = syllables.back().text;
      last.erase(std::find_if_not(last.rbegin(), last.rend(), IsSpace).base(), last.end());
      if (!last.empty()) break;
      syllables.pop_back();
    }
    if (!syllables.empty()) lines_.push_back(std::move(current_));
    // The line may have been moved from, so it is set afresh before the next syllable.
    current_ = {};
    width_ = 0;
  }

  bool Empty() const { return current_.syllables.empty(); }
  // Needs a pending syllable; ask Empty() first.
  std::int64_t LastMicros() const { return current_.syllables.back().micros; }

 private:
  std::vector<LyricLine>& lines_;
  LyricLine current_;
  std::size_t width_ = 0;
};

}  // namespace

std::string LyricLine::Text() const {
  std::string text;
  for (const LyricSyllable& syllable : syllables) text += syllable.text;
  return text;
}

std::vector<LyricLine> BuildLyricLines(std::span<const LyricEvent> events) {
  // One marked event is enough to make the whole song follow its marks, and then neither pauses
  // nor phrases break lines.
  const bool marked = std::any_of(events.begin(), events.end(),
                                  [](const LyricEvent& e) { return MarksLines(e.text); });
  const bool phrases =
      !marked && std::any_of(events.begin(), events.end(),
                             [](const LyricEvent& e) { return HoldsPhrase(e.text); });
  std::vector<LyricLine> lines;
  LineMaker maker(lines);
  for (const LyricEvent& event : events) {
    std::string_view text = event.text;
    if (phrases) {
      maker.EndLine();
      maker.Add(event.micros, std::string(text));
      maker.EndLine();
      continue;
    }
    if (!marked) {
      // The pause runs from the start of the last syllable, as events carry no end time.
      if (!maker.Empty() && event.micros - maker.LastMicros() >= kLyricPauseMicros) maker.EndLine();
      maker.Add(event.micros, std::string(text));
      continue;
    }
    while (!text.empty() && (text.front() == kNewLine || text.front() == kNewVerse)) {
      maker.EndLine();
      text.remove_prefix(1);
    }
    // CR, LF and CR LF each end the line there; the text after them starts the next.
    while (!text.empty()) {
      // Without a break the search gives npos, which min turns into the text's size: the rest is
      // then added and the line stays open for the next event.
      const std::size_t at = std::min(text.find_first_of("\r\n"), text.size());
      maker.Add(event.micros, std::string(text.substr(0, at)));
      if (at == text.size()) break;
      maker.EndLine();
      // In "la\r\nlo" the break is at 2 and four characters go, leaving "lo". Taking CR LF as a
      // pair keeps the LF from being seen as a second break.
      text.remove_prefix(text.compare(at, 2, "\r\n") == 0 ? at + 2 : at + 1);
    }
  }
  maker.EndLine();
  return lines;
}

// A line stays current until the next one starts, through any pause between them. Without lines
// both indexes are -1.
LyricPlace FindLyricPlace(std::span<const LyricLine> lines, std::int64_t micros) {
  if (lines.empty()) return {};
  const auto line =
      std::upper_bound(lines.begin(), lines.end(), micros,
                       [](std::int64_t time, const LyricLine& l) { return time < l.Start(); });
  if (line == lines.begin()) return {0, -1};
  const LyricLine& current = *std::prev(line);
  const auto syllable =
      std::upper_bound(current.syllables.begin(), current.syllables.end(), micros,
                       [](std::int64_t time, const LyricSyllable& s) { return time < s.micros; });
  // With syllables at 100, 200 and 300, time 250 finds the one at 300, index 2, and less one gives
  // 1. The line has already started, so the result is at least 0.
  return {static_cast<int>(std::prev(line) - lines.begin()),
          static_cast<int>(syllable - current.syllables.begin()) - 1};
}

std::vector<LyricEvent> SongLyrics(const SongEvents& song) {
  // A zero byte ends a text there, as in the text list.
  const auto raw = [&song](const SongText& text) {
    const auto bytes = song.Text(text);
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
  };
  const auto chosen = [&](SongTextType type) {
    std::vector<const SongText*> found;
    for (const SongText& text : song.texts) {
      if (text.type != type) continue;
      const std::string bytes = raw(text);
      if (bytes.empty() || bytes.front() == kKaraokeHeader) continue;
      // The pointers lead into song.texts and are used only within this call.
      found.push_back(&text);
    }
    return found;
  };
  std::vector<const SongText*> source = chosen(SongTextType::kLyric);
  if (source.empty()) {
    source = chosen(SongTextType::kText);
    // Texts that all stand at one time, however many, are not taken for sung words.
    std::set<std::int64_t> times;
    for (const SongText* text : source) times.insert(text->micros);
    if (times.size() < 2) return {};
  }
  // Some songs give their words twice, in two tracks: one is enough.
  std::map<std::uint16_t, std::size_t> per_track;
  for (const SongText* text : source) ++per_track[text->track];
  std::uint16_t track = 0;
  std::size_t most = 0;
  // The map goes through tracks in ascending order and only a larger count replaces the choice, so
  // a tie goes to the lowest track number.
  for (const auto& [t, count] : per_track) {
    if (count > most) {
      track = t;
      most = count;
    }
  }
  std::erase_if(source, [track](const SongText* text) { return text->track != track; });

  std::vector<std::string> all;
  all.reserve(song.texts.size());
  for (const SongText& text : song.texts) all.push_back(raw(text));
  const std::string encoding = DetectTextEncoding(all);
  std::vector<std::string> bytes;
  bytes.reserve(source.size());
  for (const SongText* text : source) bytes.push_back(raw(*text));
  // The loop below pairs each decoded line with its source by index, so the two must stay in the
  // same order and number.
  const std::vector<std::string> decoded = DecodeTextLines(bytes, encoding);
  std::vector<LyricEvent> lyrics;
  lyrics.reserve(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) lyrics.push_back({source[i]->micros, decoded[i]});
  return lyrics;
}

}  // namespace tessivo
