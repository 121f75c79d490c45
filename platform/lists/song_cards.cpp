/*
 * Runs a scan tool on a song, turns the JSON it prints into a card, and keeps finished cards by
 * path. Request hands a path to the worker, whose MakeCard compares the file's time and size with
 * the stored entry, makes a new card if they differ, stores it and emits Ready. Known answers from
 * the store alone, without touching the file. The mutex guards the stored cards and the use
 * counter, and is not held while a card is being made.
 */
#include "song_cards.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>

// POSIX leaves it to the program to declare this; posix_spawn below passes it on, so the tool gets
// this process's environment.
extern char** environ;

namespace tessivo {
namespace {

// The scan runs beside the song that plays, below it.
constexpr int kScanNiceness = 10;
// How often a scan in progress looks whether it should stop.
constexpr std::chrono::milliseconds kStopCheck{100};

// 125042 ms gives 2 minutes, 125 % 60 = 5 seconds and 42 ms: "2:05.042".
std::string LengthText(std::int64_t ms) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60'000),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

// With bit 15 set, the high byte is a negative frame rate and the low byte the ticks per frame.
// For 0xE728, 0xE7 read as a signed byte is -25, so 25 frames, and 0x28 is 40 ticks.
std::string DivisionText(int division) {
  if (division & 0x8000) {
    const int frames = -static_cast<std::int8_t>(division >> 8);
    return "time code, " + std::to_string(frames) + " frames of " +
           std::to_string(division & 0xFF) + " ticks a second";
  }
  return "division " + std::to_string(division);
}

// Runs the tool with the arguments as bytes, as they are: a file name need not be text in
// any encoding. Its standard output, or nothing when it could not run or went past a limit.
std::optional<std::string> RunTool(const std::string& tool, const std::string& path,
                                   const std::stop_token& stop, std::string& failure) {
  int out[2];
  // Both ends close on exec; only the copy that dup2 puts on standard output stays open in the
  // tool. This process closes its own write end after the spawn, or the read loop would never see
  // the end of the output.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    failure = "no pipe for the scan";
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::string json = "--json";
  // A file name that starts with '-' is then not taken for an option.
  std::string end_of_options = "--";
  // argv wants writable characters, hence these local copies, which outlive the spawn call.
  std::string file = path;
  char* argv[] = {const_cast<char*>(tool.c_str()), json.data(), end_of_options.data(), file.data(),
                  nullptr};
  pid_t pid = 0;
  // The result is the error number itself, not -1 with errno. The tool is taken as a path and not
  // searched for in PATH.
  const int spawned = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    failure = "tessivo-scan cannot be started from " + tool;
    return std::nullopt;
  }
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), kScanNiceness);

  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + kScanTimeout;
  bool complete = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      failure = "the scan took too long";
      break;
    }
    if (stop.stop_requested()) {
      failure = "stopped";
      break;
    }
    pollfd ready{out[0], POLLIN, 0};
    // Waits for output at most until the next stop check, or the deadline if that is nearer, so a
    // silent tool cannot keep a stop waiting much longer than kStopCheck.
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min(left, kStopCheck).count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) continue;
    char buffer[65536];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 bytes means that every write end is closed, which normally happens when the tool
    // exits.
    if (got <= 0) {
      complete = true;
      break;
    }
    output.append(buffer, static_cast<std::size_t>(got));
    // Checked after each read, so the output held can pass the limit by less than one buffer.
    if (output.size() > kMaxScanOutput) {
      failure = "the song holds too much text for a card";
      break;
    }
  }
  ::close(out[0]);
  // A tool given up on may still be running, and waitpid would wait for it. The wait itself is
  // needed in either case, so that no zombie process stays behind.
  if (!complete) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!complete) return std::nullopt;
  // Output that came to its end still counts for nothing if the tool was killed by a signal or
  // reported an error.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    failure = "the scan of the song failed";
    return std::nullopt;
  }
  return output;
}

// Tells whether a file has changed since its card was made: a difference in either field means a
// new scan.
struct FileStamp {
  std::int64_t modified_ns = -1;  // -1: the file cannot be looked at
  std::int64_t size = 0;
};

FileStamp StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
          static_cast<std::int64_t>(info.st_size)};
}

}  // namespace

// Only "loaded" is required. Any other key that is missing or of the wrong type reads as 0 or
// empty, and blank text lines are not counted: "la", " " and "" make one line.
std::optional<SongCard> SongCardFromScan(const QByteArray& json_line) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json_line, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject report = document.object();
  if (!report.contains("loaded")) return std::nullopt;
  SongCard card;
  card.loaded = report.value("loaded").toBool();
  card.analysis_error = report.value("analysisError").toInt();
  card.length_ms = report.value("lengthMs").toInteger();
  card.track_count = report.value("trackCount").toInt();
  card.division = report.value("division").toInt();
  card.indicator = report.value("indicator").toString().toStdString();
  card.max_poly = report.value("maxPoly").toInt();
  card.text_encoding = report.value("textEncoding").toString().toStdString();
  card.title = report.value("title").toString().toStdString();
  card.artist = report.value("artist").toString().toStdString();
  const QJsonArray text = report.value("text").toArray();
  card.text_lines = static_cast<int>(std::count_if(text.begin(), text.end(), [](const auto& line) {
    return !line.toString().trimmed().isEmpty();
  }));
  return card;
}

// Does not throw for a failed scan: the card then carries the reason in `failure` and nothing else
// from the tool.
SongCard ScanSongCard(const std::string& scan_tool, const std::string& path, std::stop_token stop) {
  SongCard card;
  const std::optional<std::string> output = RunTool(scan_tool, path, stop, card.failure);
  if (!output) return card;
  // Only the first line is read as JSON. Without a line break, find answers npos and substr takes
  // the whole output.
  const std::size_t end = output->find('\n');
  const std::optional<SongCard> scanned =
      SongCardFromScan(QByteArray::fromStdString(output->substr(0, end)));
  if (!scanned) {
    card.failure = "the scan of the song said nothing readable";
    return card;
  }
  return *scanned;
}

QString SongCardText(const std::string& file_name, const SongCard& card, int polyphony) {
  std::string text = file_name + "\n";
  if (!card.title.empty()) text += "title: " + card.title + "\n";
  if (!card.artist.empty()) text += "artist: " + card.artist + "\n";
  // Looked at first, because a card with a failure has no scan results to show.
  if (!card.failure.empty()) {
    text += "no song card: " + card.failure;
  } else if (!card.loaded) {
    text += "not read: missing, unreadable, not a regular file or too large";
  } else if (card.analysis_error != 0) {
    text += "not a playable MIDI file (error " + std::to_string(card.analysis_error) + ")";
  } else {
    text += "length " + LengthText(card.length_ms) + ", " + std::to_string(card.track_count) +
            (card.track_count == 1 ? " track, " : " tracks, ") + DivisionText(card.division) +
            "\nstandard: " + card.indicator + "\nMaxPoly " + std::to_string(card.max_poly);
    // A count of 0 leaves the comparison out. An equal count is within: 64 needed of 64 voices
    // cuts nothing short.
    if (polyphony > 0) {
      const std::string voices = std::to_string(polyphony);
      text += card.max_poly <= polyphony
                  ? ", within the built-in synthesizer's " + voices + " voices"
                  : ", more than the built-in synthesizer's " + voices +
                        " voices: some notes will be cut short";
    }
    if (card.text_lines == 0) {
      text += "\nno text";
    } else {
      text += "\n" + std::to_string(card.text_lines) +
              (card.text_lines == 1 ? " line of text in " : " lines of text in ") +
              card.text_encoding;
    }
  }
  return QString::fromStdString(text);
}

SongCards::SongCards(Make make, QObject* parent)
    : QObject(parent),
      make_(std::move(make)),
      worker_(
          kWaitingCapacity,
          [this](std::string& path, std::stop_token stop) { MakeCard(path, std::move(stop)); },
          [this](std::string& path, const char* what) {
            // The tooltip says so, and the card is tried again the next time it is asked for.
            Entry entry;
            entry.card.failure = std::string("the card could not be made: ") + what;
            Store(path, std::move(entry));
            emit Ready(QByteArray::fromStdString(path));
          }) {}

// Answers a copy, since Store may replace or erase the entry as soon as the lock is released. The
// card may be older than the file until a Request has been worked off.
std::optional<SongCard> SongCards::Known(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = cards_.find(path);
  if (found == cards_.end()) return std::nullopt;
  return found->second.card;
}

void SongCards::Request(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    // Marks the card as just used, so that Store does not pick it as the oldest.
    if (const auto found = cards_.find(path); found != cards_.end()) found->second.used = ++uses_;
  }
  // Posted even when a card is known, because the file may have changed; MakeCard finds that out.
  worker_.PostOnce(path);
}

void SongCards::Store(const std::string& path, Entry entry) {
  std::lock_guard lock(mutex_);
  // Only a new path needs room; replacing a card does not make the store grow. If the entries were
  // last used at 3, 7 and 5, the one at 3 goes.
  if (cards_.size() >= kCapacity && cards_.find(path) == cards_.end()) {
    const auto oldest = std::min_element(
        cards_.begin(), cards_.end(),
        [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    cards_.erase(oldest);
  }
  entry.used = ++uses_;
  cards_[path] = std::move(entry);
}

void SongCards::MakeCard(const std::string& path, std::stop_token stop) {
  // Taken before the scan: if the file changes while it is read, the stored stamp is the older one
  // and the next request scans again.
  const FileStamp stamp = StampOf(path);
  bool fresh = false;
  {
    std::lock_guard lock(mutex_);
    const auto found = cards_.find(path);
    // A card that could not be made is tried again: the scan may have failed for a reason
    // of the moment (a busy machine, a tool being installed).
    fresh = found != cards_.end() && found->second.modified_ns == stamp.modified_ns &&
            found->second.size == stamp.size && found->second.card.failure.empty();
  }
  if (!fresh) {
    Entry entry{.modified_ns = stamp.modified_ns, .size = stamp.size, .card = {}, .used = 0};
    // A file that cannot be looked at is not read either.
    entry.card = stamp.modified_ns < 0 ? SongCard{} : make_(path, stop);
    // A scan cut short yields a card that says "stopped", which must not replace a good one.
    if (stop.stop_requested()) return;
    Store(path, std::move(entry));
  }
  // Sent for an unchanged card too, and with the mutex released, because a receiver called
  // directly may ask Known, which locks it again.
  emit Ready(QByteArray::fromStdString(path));
}

}  // namespace tessivo
