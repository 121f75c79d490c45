#pragma once
// What the player remembers of every song it has played: the tempo, the transposition, the
// loop and the place where it was left. Kept in an SQLite database beside player.conf, one row
// per song, found by the hash of the song's bytes, so a song renamed, moved or copied keeps its
// settings. A rollback journal, not WAL: WAL needs shared memory that network home folders do
// not give.
//
// Nothing here stops the player: a database that cannot be opened, is damaged or is held by
// another program is reported once (TakeProblem) and songs then play with nothing remembered.
// Each write is one statement, which SQLite applies whole or not at all.
// One thread at a time (the GUI thread).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

#include "song_loop.h"
#include "tempo_clock.h"

struct sqlite3;

namespace tessivo {

// The hash of a song's bytes (SHA-256).
using SongKey = QByteArray;

// Larger files are not songs the player plays; they get no key, and nothing is remembered.
inline constexpr qint64 kMaxRememberedSongBytes = 256LL << 20;

SongKey SongKeyOfBytes(const QByteArray& bytes);
// Empty when the file cannot be read.
SongKey SongKeyOfFile(const QString& path);

struct SongSettings {
  int tempo_percent = kNormalTempoPercent;
  int transpose = 0;
  std::optional<LoopSpan> loop;
  std::optional<std::int64_t> resume_micros;  // where the song was left, when not at its start

  bool IsDefault() const {
    return tempo_percent == kNormalTempoPercent && transpose == 0 && !loop && !resume_micros;
  }
  friend bool operator==(const SongSettings&, const SongSettings&) = default;
};

class SongMemory {
 public:
  // How long a look-up waits for another program's write to end before giving up.
  static constexpr int kBusyWaitMs = 250;

  // The database at `path` (its folder made when needed), opened at first use.
  explicit SongMemory(QString path);
  ~SongMemory();
  SongMemory(const SongMemory&) = delete;
  SongMemory& operator=(const SongMemory&) = delete;

  // ~/.config/tessivo/songs.sqlite, beside player.conf.
  static QString DefaultPath();

  // What is kept for the song; nothing when nothing is (or the database is unavailable).
  std::optional<SongSettings> Recall(const SongKey& key);
  // Keeps `settings` for the song; default settings keep nothing. False when not written.
  bool Remember(const SongKey& key, const SongSettings& settings);
  bool Forget(const SongKey& key);

  // The first problem met, once; empty otherwise.
  QString TakeProblem();

 private:
  enum class State { kClosed, kOpen, kReadOnly, kUnavailable };

  bool Open();
  void Fail(int code, bool writing);
  bool Write(const char* sql, const SongKey& key, const SongSettings* settings);

  QString path_;
  State state_ = State::kClosed;
  sqlite3* db_ = nullptr;
  QString problem_;
  bool reported_ = false;
};

}  // namespace tessivo
