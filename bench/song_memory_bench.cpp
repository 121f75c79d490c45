// How fast the player finds a song's settings among 100,000 remembered songs: SongMemory's
// look-up against a bare prepared SQLite query on the same database (the floor of any SQLite
// look-up) and against an in-memory hash map (no database at all). Run by hand:
//   build/song_memory_bench
// It prints the mean time of a look-up of each and the ratios; the player needs under 1 ms.

#include <sqlite3.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "song_memory.h"

namespace {

using tessivo::SongKey;
using Clock = std::chrono::steady_clock;

constexpr int kSongs = 100'000;
constexpr int kLookUps = 20'000;

template <typename LookUp>
double MeanMicros(const std::vector<SongKey>& keys, LookUp&& look_up) {
  std::mt19937 pick(7);
  std::uniform_int_distribution<std::size_t> any(0, keys.size() - 1);
  int found = 0;
  const auto start = Clock::now();
  for (int i = 0; i < kLookUps; ++i) found += look_up(keys[any(pick)]) ? 1 : 0;
  const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  if (found != kLookUps) std::fprintf(stderr, "only %d of %d found\n", found, kLookUps);
  return micros / kLookUps;
}

}  // namespace

int main() {
  QTemporaryDir folder;
  const QString path = folder.filePath("songs.sqlite");
  std::vector<SongKey> keys;
  keys.reserve(kSongs);
  for (int i = 0; i < kSongs; ++i) keys.push_back(tessivo::SongKeyOfBytes(QByteArray::number(i)));

  tessivo::SongMemory memory(path);
  memory.Recall(keys[0]);  // makes the database
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  // Filled in one transaction: 100,000 songs written one by one would take minutes of syncs.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO songs (hash, tempo, transpose, loop_start, loop_end, resume)"
                     " VALUES (?1, 80, -2, 1000000, 2000000, 30000000)",
                     -1, &insert, nullptr);
  std::unordered_map<std::string, tessivo::SongSettings> map;
  for (const SongKey& key : keys) {
    sqlite3_bind_blob(insert, 1, key.constData(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    map.emplace(key.toStdString(),
                tessivo::SongSettings{80, -2, tessivo::LoopSpan{1'000'000, 2'000'000}, 30'000'000});
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT tempo FROM songs WHERE hash = ?1", -1, &select, nullptr);
  const double bare = MeanMicros(keys, [&](const SongKey& key) {
    sqlite3_bind_blob(select, 1, key.constData(), static_cast<int>(key.size()), SQLITE_STATIC);
    const bool found = sqlite3_step(select) == SQLITE_ROW;
    sqlite3_reset(select);
    return found;
  });
  sqlite3_finalize(select);
  sqlite3_close(db);

  tessivo::SongMemory fresh(path);
  const double ours =
      MeanMicros(keys, [&](const SongKey& key) { return fresh.Recall(key).has_value(); });
  const double in_memory =
      MeanMicros(keys, [&](const SongKey& key) { return map.count(key.toStdString()) == 1; });

  std::printf("songs remembered            %d\n", kSongs);
  std::printf("SongMemory::Recall          %8.2f us\n", ours);
  std::printf("bare prepared sqlite3 query %8.2f us   ratio %.2f\n", bare, ours / bare);
  std::printf("in-memory hash map          %8.2f us   ratio %.1f\n", in_memory, ours / in_memory);
  std::printf("under 1 ms: %s\n", ours < 1000.0 ? "yes" : "NO");
  return ours < 1000.0 ? 0 : 1;
}
