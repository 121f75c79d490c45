#pragma once
// Song cards for the file list's tooltips: a few facts about a song file, made on a thread of
// their own the first time they are asked for, and kept by path and modification time.
//
// The analysis is one module-level instance that belongs to the song being played, so a card
// is made by tessivo-scan, the same analysis in a process of its own: a damaged file cannot
// touch the window either.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "job_worker.h"

namespace tessivo {

struct SongCard {
  bool loaded = false;  // the file was read
  std::int32_t analysis_error = 0;
  std::int64_t length_ms = 0;
  int track_count = 0;
  int division = 0;
  std::string indicator;  // the standard, as the indicator shows it once the rows are filled
  std::int32_t max_poly = 0;
  std::string text_encoding;
  int text_lines = 0;   // lines that hold text
  std::string title;    // a RIFF MIDI file's own title and artist; empty when none
  std::string artist;
  std::string failure;  // why no card could be made; empty when one was
};

// The card in one line of `tessivo-scan --json`; nothing when the line is not one.
std::optional<SongCard> SongCardFromScan(const QByteArray& json_line);

// Limits on one run of the scan tool; past them the card says it could not be made.
inline constexpr std::chrono::seconds kScanTimeout{10};
inline constexpr std::size_t kMaxScanOutput = 16 * 1024 * 1024;

// Runs the scan tool on the file and reads its card; blocks up to kScanTimeout, or until a
// stop is asked for.
SongCard ScanSongCard(const std::string& scan_tool, const std::string& path,
                      std::stop_token stop = {});

// The tooltip: the file's name and the card, several lines. `polyphony` is the built-in
// synthesizer's, 0 when not known.
QString SongCardText(const std::string& file_name, const SongCard& card, int polyphony);

class SongCards : public QObject {
  Q_OBJECT

 public:
  // Runs on the cards' thread; gives up when asked to stop.
  using Make = std::function<SongCard(const std::string& path, std::stop_token stop)>;

  // Cards kept; the one used longest ago goes when a new one would not fit.
  static constexpr std::size_t kCapacity = 2048;
  // Requests waiting beyond this many are dropped, the oldest first: the newest is the file
  // under the mouse.
  static constexpr std::size_t kWaitingCapacity = 32;

  explicit SongCards(Make make, QObject* parent = nullptr);
  ~SongCards() override = default;  // stops a card being made and waits for it

  // The card last made for the path, whatever the file holds now; nothing when none was.
  std::optional<SongCard> Known(const std::string& path) const;
  // Makes the path's card unless one was made for the file as it is now (a card that could
  // not be made is made again); Ready follows.
  void Request(const std::string& path);

 signals:
  // From the cards' thread; the path's bytes.
  void Ready(const QByteArray& path);

 private:
  struct Entry {
    std::int64_t modified_ns = 0;
    std::int64_t size = 0;
    SongCard card;
    std::uint64_t used = 0;
  };
  void MakeCard(const std::string& path, std::stop_token stop);
  void Store(const std::string& path, Entry entry);

  const Make make_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> cards_;
  std::uint64_t uses_ = 0;
  JobWorker<std::string> worker_;  // last: it works on the members above
};

}  // namespace tessivo
