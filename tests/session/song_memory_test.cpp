// The songs' settings in their database: kept and found again, by the song's bytes whatever
// its name, and a database that cannot be used said once, with nothing written to it.

#include "song_memory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tessivo {
namespace {

// Tests save settings through one SongMemory and often read them through a second on the same
// path, so the answer has to come from the database and not from the object. The failure tests
// first spoil the path, with damaged bytes, a lock, a file in the way or permissions, and then
// expect empty recalls and refused writes. TakeProblem hands its message over and clears it, so
// the order of those calls is part of each check. Raw SQLite connections and byte comparisons look
// at the file from outside the class.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE returns from this helper only, which is why it is void; a test goes on after a
// failed open. The bytes are flushed when the QFile is destroyed on return.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// All four fields differ from the defaults, so one that is lost on the way shows in a comparison.
// The times are in microseconds: a loop from 1 s to 2.5 s and a place at 61 s.
const SongSettings kPractised{75, -3, LoopSpan{1'000'000, 2'500'000}, 61'000'000};

class SongMemoryTest : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return folder_.filePath(name); }
  // Neither folder exists in a fresh fixture; Remember has to make both before it can write.
  QString Db() const { return Path("config/tessivo/songs.sqlite"); }

  QTemporaryDir folder_;
};

TEST_F(SongMemoryTest, SettingsComeBackInANewRunAndDefaultsKeepNothing) {
  const SongKey song = SongKeyOfBytes("MThd one song");
  const SongKey other = SongKeyOfBytes("MThd another");
  {
    SongMemory memory(Db());
    EXPECT_FALSE(memory.Recall(song));
    EXPECT_TRUE(memory.Remember(song, kPractised));
    // One field off its default, here the transposition of 5, is enough for a row to be kept.
    EXPECT_TRUE(memory.Remember(other, {kNormalTempoPercent, 5, {}, {}}));
  }
  SongMemory memory(Db());
  EXPECT_EQ(memory.Recall(song), kPractised);
  EXPECT_EQ(memory.Recall(other), (SongSettings{kNormalTempoPercent, 5, {}, {}}));
  // Back to 100 % and 0 with no loop and no place: nothing is kept.
  EXPECT_TRUE(memory.Remember(other, SongSettings{}));
  EXPECT_FALSE(memory.Recall(other));
  EXPECT_TRUE(memory.Forget(song));
  EXPECT_FALSE(memory.Recall(song));
  EXPECT_TRUE(memory.TakeProblem().isEmpty());
  // A rollback journal: WAL's shared memory fails on network home folders.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(Db()).constData(), &db), SQLITE_OK);
  sqlite3_stmt* mode = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr);
  ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
  // The text belongs to the statement, so it is compared before sqlite3_finalize frees it.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "delete");
  sqlite3_finalize(mode);
  sqlite3_close(db);
}

TEST_F(SongMemoryTest, RenamedOrCopiedSongKeepsItsSettings) {
  const QString original = Path("song.mid");
  WriteAll(original, "MThd the song's bytes");
  SongMemory memory(Db());
  ASSERT_TRUE(memory.Remember(SongKeyOfFile(original), kPractised));
  // The copy comes before the rename, after which the original path is gone.
  ASSERT_TRUE(QFile::copy(original, Path("copy.mid")));
  ASSERT_TRUE(QFile::rename(original, Path("renamed.mid")));
  EXPECT_EQ(memory.Recall(SongKeyOfFile(Path("renamed.mid"))), kPractised);
  EXPECT_EQ(memory.Recall(SongKeyOfFile(Path("copy.mid"))), kPractised);
  // Another song's bytes are another song; a file that is not there has no key.
  WriteAll(Path("changed.mid"), "MThd other bytes");
  EXPECT_FALSE(memory.Recall(SongKeyOfFile(Path("changed.mid"))));
  EXPECT_TRUE(SongKeyOfFile(Path("missing.mid")).isEmpty());
  // An empty key, such as a missing file gives, is refused, or unreadable songs would share one
  // row.
  EXPECT_FALSE(memory.Remember(SongKey(), kPractised));
}

TEST_F(SongMemoryTest, DamagedDatabaseIsReportedOnceAndLeftAsItWas) {
  // Nothing has made the folder yet, and WriteAll does not make it.
  ASSERT_TRUE(QDir().mkpath(Path("config/tessivo")));
  const QByteArray damaged(4096, '\x5A');
  WriteAll(Db(), damaged);
  SongMemory memory(Db());
  const SongKey song = SongKeyOfBytes("song");
  EXPECT_FALSE(memory.Recall(song));
  // Kept in a variable because the message is needed twice, in the check and in its failure text,
  // and a second TakeProblem would be empty.
  const QString problem = memory.TakeProblem();
  EXPECT_TRUE(problem.contains("songs.sqlite is damaged")) << problem.toStdString();
  EXPECT_FALSE(memory.Remember(song, kPractised));
  EXPECT_FALSE(memory.Recall(song));
  EXPECT_TRUE(memory.TakeProblem().isEmpty());  // once
  EXPECT_EQ(ReadAll(Db()), damaged);
  EXPECT_FALSE(QFile::exists(Db() + "-journal"));
}

TEST_F(SongMemoryTest, DatabaseHeldByAnotherProgramIsReportedOnce) {
  const SongKey song = SongKeyOfBytes("song");
  {
    SongMemory memory(Db());
    ASSERT_TRUE(memory.Remember(song, kPractised));
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(Db()).constData(), &other), SQLITE_OK);
  // With a rollback journal an exclusive transaction shuts out readers as well as writers, so even
  // the Recall below fails.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  SongMemory memory(Db());
  EXPECT_FALSE(memory.Recall(song));
  EXPECT_TRUE(memory.TakeProblem().contains("in use by another program"));
  EXPECT_FALSE(memory.Remember(song, SongSettings{200, 0, {}, {}}));
  EXPECT_TRUE(memory.TakeProblem().isEmpty());
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // A new instance after the lock is gone still finds the old settings, which shows that the
  // refused 200 % never reached the file.
  EXPECT_EQ(SongMemory(Db()).Recall(song), kPractised);
}

TEST_F(SongMemoryTest, FolderThatCannotBeMadeIsReportedOnce) {
  // A plain file named config makes it impossible to create config/tessivo beneath it.
  WriteAll(Path("config"), "a file where the folder would be");
  SongMemory memory(Db());
  const SongKey song = SongKeyOfBytes("song");
  EXPECT_FALSE(memory.Remember(song, kPractised));
  EXPECT_FALSE(memory.Recall(song));
  // Two calls have failed by now, yet one message is waiting and not two.
  EXPECT_TRUE(memory.TakeProblem().contains("cannot be made"));
  EXPECT_TRUE(memory.TakeProblem().isEmpty());
}

// The database's folder and file read-only for this process while it lives. Permission bits do
// not bind root, so root acts as the user nobody instead, for whom root's files are read-only.
class ReadOnlyDatabase {
 public:
  static constexpr uid_t kNobody = 65534;

  // The order matters as root: permissions are set while the process still owns the files, and the
  // group is changed before the user, since nobody may not change it afterwards. The chain stops
  // at the first failure, which Made reports.
  ReadOnlyDatabase(const QString& top, const QString& folder, const QString& file)
      : folder_(folder), file_(file), as_nobody_(geteuid() == 0) {
    if (as_nobody_) {
      // nobody reaches the database through the test's own folder, and may write nothing there.
      const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadOther | QFile::ExeOther;
      made_ = QFile::setPermissions(top, open) && QFile::setPermissions(Parent(folder), open) &&
              QFile::setPermissions(folder, open) &&
              QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ReadOther) &&
              setegid(kNobody) == 0 && seteuid(kNobody) == 0;
    } else {
      // The folder loses its write bit too, because SQLite creates its journal beside the
      // database.
      made_ = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner) &&
              QFile::setPermissions(file, QFile::ReadOwner);
    }
  }
  ~ReadOnlyDatabase() {
    if (as_nobody_) {
      // The user goes back first, so that the group is changed with root's rights again.
      if (seteuid(0) != 0 || setegid(0) != 0) std::abort();  // the rest cannot run as nobody
      return;
    }
    QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(file_, QFile::ReadOwner | QFile::WriteOwner);
  }
  // A copy's destructor would give the rights back while the first object still relies on them.
  ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
  ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;

  bool Made() const { return made_; }

 private:
  static QString Parent(const QString& path) { return QFileInfo(path).absolutePath(); }

  QString folder_;
  QString file_;
  // Remembered from construction: by the time of the destructor geteuid gives nobody, not root.
  bool as_nobody_;
  bool made_ = false;
};

TEST_F(SongMemoryTest, ReadOnlyFolderIsStillReadAndNotWritten) {
  const SongKey song = SongKeyOfBytes("song");
  {
    SongMemory memory(Db());
    ASSERT_TRUE(memory.Remember(song, kPractised));
  }
  const QByteArray before = ReadAll(Db());
  {
    // Declared before the memory, so it is destroyed after it and the rights return once the
    // database is closed.
    const ReadOnlyDatabase read_only(folder_.path(), Path("config/tessivo"), Db());
    ASSERT_TRUE(read_only.Made());
    SongMemory memory(Db());
    EXPECT_EQ(memory.Recall(song), kPractised);
    EXPECT_FALSE(memory.Remember(song, SongSettings{200, 0, {}, {}}));
    EXPECT_TRUE(memory.TakeProblem().contains("cannot be written"));
    EXPECT_TRUE(memory.TakeProblem().isEmpty());
    // Forget is a write as well and fails the same way, but the problem has already been told.
    EXPECT_FALSE(memory.Forget(song));
    EXPECT_TRUE(memory.TakeProblem().isEmpty());
    EXPECT_EQ(memory.Recall(song), kPractised);
  }
  EXPECT_EQ(ReadAll(Db()), before);
  EXPECT_FALSE(QFileInfo::exists(Db() + "-journal"));
}

TEST_F(SongMemoryTest, RowsOutOfRangeCountForNothing) {
  const SongKey song = SongKeyOfBytes("song");
  {
    SongMemory memory(Db());
    ASSERT_TRUE(memory.Remember(song, kPractised));
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(Db()).constData(), &db), SQLITE_OK);
  // The tempo goes far above the 400 % limit while the other fields stay valid; the whole row is
  // then ignored, not just its tempo.
  sqlite3_exec(db, "UPDATE songs SET tempo = 9000", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_FALSE(SongMemory(Db()).Recall(song));
}

}  // namespace
}  // namespace tessivo
