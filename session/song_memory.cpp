/*
 * Stores one row of practice settings per song hash in an SQLite database that is opened by the
 * first look-up or write. Recall and Write both pass through Open, which settles state_ as open,
 * read-only or unavailable; once unavailable, it is not tried again. SQLite errors go to Fail,
 * which records the first problem for TakeProblem and decides whether reading may go on. Remember
 * and Forget are the same Write with different SQL. An empty key is turned away before the
 * database is touched.
 */
#include "song_memory.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <string>
#include <utility>

#include "note_ledger.h"

namespace tessivo {
namespace {

constexpr int kSchemaVersion = 1;

constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS songs ("
    " hash BLOB PRIMARY KEY NOT NULL,"
    " tempo INTEGER NOT NULL,"
    " transpose INTEGER NOT NULL,"
    " loop_start INTEGER,"
    " loop_end INTEGER,"
    " resume INTEGER"
    ") WITHOUT ROWID";
constexpr const char* kSelect =
    "SELECT tempo, transpose, loop_start, loop_end, resume FROM songs WHERE hash = ?1";
// REPLACE swaps the whole row, so every column must be bound: a loop left NULL here erases the one
// stored before.
constexpr const char* kUpsert =
    "INSERT OR REPLACE INTO songs (hash, tempo, transpose, loop_start, loop_end, resume)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kDelete = "DELETE FROM songs WHERE hash = ?1";

// A statement that finalizes itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    code_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  // A failed prepare leaves stmt_ null, which sqlite3_finalize accepts as a no-op.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int Prepared() const { return code_; }
  sqlite3_stmt* operator*() const { return stmt_; }
  void BindKey(const SongKey& key) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the key need not outlive the statement.
    sqlite3_bind_blob(stmt_, 1, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  }
  void BindOptional(int index, const std::optional<std::int64_t>& value) {
    if (value) {
      sqlite3_bind_int64(stmt_, index, *value);
    } else {
      sqlite3_bind_null(stmt_, index);
    }
  }
  std::optional<std::int64_t> Optional(int column) const {
    // SQLite reads NULL as 0 through column_int64, and 0 is a valid loop start, so the type has to
    // be tested first.
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(stmt_, column);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int code_ = SQLITE_OK;
};

int Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// A row another version or a damaged write left out of range counts for nothing.
std::optional<SongSettings> FromRow(const Statement& row) {
  SongSettings settings;
  // Read as 64 bits and checked before narrowing: a stored 4294967396 cut to 32 bits would pass
  // for a tempo of 100.
  const std::int64_t tempo = sqlite3_column_int64(*row, 0);
  const std::int64_t transpose = sqlite3_column_int64(*row, 1);
  if (tempo < kMinTempoPercent || tempo > kMaxTempoPercent) return std::nullopt;
  if (transpose < -kMaxTranspose || transpose > kMaxTranspose) return std::nullopt;
  settings.tempo_percent = static_cast<int>(tempo);
  settings.transpose = static_cast<int>(transpose);
  const auto start = row.Optional(2);
  const auto end = row.Optional(3);
  // A bad loop or place loses only itself, while the tempo and transposition of the row still
  // count.
  if (start && end && *start >= 0 && *end - *start >= kMinLoopMicros) {
    settings.loop = LoopSpan{*start, *end};
  }
  const auto resume = row.Optional(4);
  if (resume && *resume > 0) settings.resume_micros = resume;
  return settings;
}

}  // namespace

SongKey SongKeyOfBytes(const QByteArray& bytes) {
  // Gives the same key as SongKeyOfFile for the same contents, but without its size limit; even
  // empty bytes give a non-empty key.
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

SongKey SongKeyOfFile(const QString& path) {
  QFile file(path);
  // Folders and other things that are not regular files are turned away before anything is opened.
  if (!QFileInfo(path).isFile() || file.size() > kMaxRememberedSongBytes) return {};
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // addData reads the file to its end and returns false if it could not, so a partial read does
  // not become a key.
  if (!hash.addData(&file)) return {};
  return hash.result();
}

SongMemory::SongMemory(QString path) : path_(std::move(path)) {}

SongMemory::~SongMemory() {
  sqlite3_close_v2(db_);
}

QString SongMemory::DefaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/tessivo/songs.sqlite";
}

QString SongMemory::TakeProblem() {
  if (reported_ || problem_.isEmpty()) return {};
  reported_ = true;
  return problem_;
}

void SongMemory::Fail(int code, bool writing) {
  // Extended result codes carry the primary code in their low byte: SQLITE_IOERR_WRITE is 778, and
  // 778 & 0xFF is 10, SQLITE_IOERR.
  const int primary = code & 0xFF;
  QString why;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    why = "is in use by another program";
  } else if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
    why = "is damaged";
  } else if (writing && (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN ||
                         primary == SQLITE_PERM || primary == SQLITE_IOERR)) {
    why = "cannot be written";
  } else {
    why = QString("cannot be opened (%1)").arg(sqlite3_errstr(code));
  }
  if (problem_.isEmpty()) {
    problem_ = QString("Song settings are not remembered: %1 %2.").arg(path_, why);
  }
  // A database that cannot be written is still read; any other fault ends its use for this run.
  if (writing && why == "cannot be written") {
    // db_ stays open here so that Recall keeps working; Write refuses from now on because it
    // requires kOpen.
    state_ = State::kReadOnly;
    return;
  }
  // A busy database ends here too, once the busy timeout has run out, so a long lock by another
  // program turns the memory off until the next run.
  state_ = State::kUnavailable;
  // The statement that failed is still open: the connection closes once it is finalized.
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool SongMemory::Open() {
  if (state_ == State::kOpen || state_ == State::kReadOnly) return true;
  if (state_ == State::kUnavailable) return false;
  const QFileInfo info(path_);
  const bool exists = info.exists();
  if (!exists && !QDir().mkpath(info.absolutePath())) {
    state_ = State::kUnavailable;
    problem_ = QString("Song settings are not remembered: the folder %1 cannot be made.")
                   .arg(info.absolutePath());
    return false;
  }
  const QByteArray name = QFile::encodeName(path_);
  int code =
      sqlite3_open_v2(name.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite can hand back a connection even when opening fails, so it is closed before the second
  // try. Only a file that already exists is worth opening read-only.
  if (code != SQLITE_OK && exists) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    code = sqlite3_open_v2(name.constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
    if (code == SQLITE_OK) state_ = State::kReadOnly;
  }
  if (code != SQLITE_OK) {
    Fail(code, false);
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyWaitMs);
  // Set before the checks below, since Fail replaces it when one of them goes wrong.
  if (state_ != State::kReadOnly) state_ = State::kOpen;
  // Reading the schema finds a file that is not a database, and waits out another's write.
  Statement version(db_, "PRAGMA user_version");
  if (version.Prepared() != SQLITE_OK) {
    Fail(version.Prepared(), false);
    return false;
  }
  code = sqlite3_step(*version);
  if (code != SQLITE_ROW) {
    Fail(code, false);
    return false;
  }
  const int found = sqlite3_column_int(*version, 0);
  // Nothing is created in a read-only database, so the songs table may be absent; Recall allows
  // for that when its statement does not prepare.
  if (state_ == State::kReadOnly) return true;
  code = Exec(db_, "PRAGMA journal_mode = DELETE");
  if (code == SQLITE_OK) code = Exec(db_, kCreate);
  if (code == SQLITE_OK && found != kSchemaVersion) {
    code = Exec(db_, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  }
  if (code != SQLITE_OK) {
    Fail(code, true);
    // After a fault that only prevents writing, Fail leaves the state read-only and Open still
    // succeeds, so look-ups go on.
    return state_ != State::kUnavailable;
  }
  return true;
}

std::optional<SongSettings> SongMemory::Recall(const SongKey& key) {
  if (key.isEmpty() || !Open()) return std::nullopt;
  Statement select(db_, kSelect);
  if (select.Prepared() != SQLITE_OK) {
    // A read-only database of a player that never wrote has no table: nothing is kept.
    if (state_ != State::kReadOnly) Fail(select.Prepared(), false);
    return std::nullopt;
  }
  select.BindKey(key);
  const int code = sqlite3_step(*select);
  if (code == SQLITE_ROW) return FromRow(select);
  // SQLITE_DONE without a row means the song is unknown, which is no fault.
  if (code != SQLITE_DONE) Fail(code, false);
  return std::nullopt;
}

bool SongMemory::Write(const char* sql, const SongKey& key, const SongSettings* settings) {
  // Open also returns true for a read-only database, so the state is tested separately.
  if (key.isEmpty() || !Open() || state_ != State::kOpen) return false;
  Statement write(db_, sql);
  if (write.Prepared() != SQLITE_OK) {
    Fail(write.Prepared(), true);
    return false;
  }
  write.BindKey(key);
  // Null settings mean the delete, whose only parameter is the key. The indexes below follow the
  // column order of kUpsert.
  if (settings != nullptr) {
    sqlite3_bind_int(*write, 2, settings->tempo_percent);
    sqlite3_bind_int(*write, 3, settings->transpose);
    write.BindOptional(4, settings->loop ? std::optional(settings->loop->start) : std::nullopt);
    write.BindOptional(5, settings->loop ? std::optional(settings->loop->end) : std::nullopt);
    write.BindOptional(6, settings->resume_micros);
  }
  const int code = sqlite3_step(*write);
  // A delete that matches no row also ends in SQLITE_DONE, so forgetting an unknown song counts as
  // success.
  if (code != SQLITE_DONE) {
    Fail(code, true);
    return false;
  }
  return true;
}

bool SongMemory::Remember(const SongKey& key, const SongSettings& settings) {
  if (settings.IsDefault()) return Forget(key);
  return Write(kUpsert, key, &settings);
}

bool SongMemory::Forget(const SongKey& key) {
  return Write(kDelete, key, nullptr);
}

}  // namespace tessivo
