/*
 * Checks the window's settings from the fixed 10240-byte record to the file that holds it. The
 * first tests encode and decode in memory and pin the byte offsets, the length limit of a text and
 * the reading of damaged fields. The others write and read real files, each in a temporary folder
 * of its own, and look at the content, the mode and the names left behind. Failing writes are
 * provoked with the process's file size limit, which has to be restored afterwards or set only in
 * a child process.
 */
#include "settings_record.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tessivo {
namespace {

namespace fs = std::filesystem;

// Built from the whole range, so the zero bytes stay in the string and take part in comparisons.
std::string AsString(const SettingsRecord& record) {
  return std::string(record.begin(), record.end());
}

// A file that cannot be opened reads as an empty string, so a comparison with a record then fails.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder with a unique name for one test, removed with everything in it when the test ends.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the unique name over the X's in place, so it needs a buffer that can be
    // changed.
    std::string pattern = (fs::temp_directory_path() / "settings-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // Lists hidden files too, so a temporary file left by a write shows up. The order is whatever
  // the system gives.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
      names.push_back(entry.path().filename());
    return names;
  }

 private:
  fs::path path_;
};

TEST(EncodeSettings, PutsEachFieldAtItsOffsetAndZerosEverywhereElse) {
  Settings settings{"/home/u/midi", '/', '/', '/', "/home/u/midi", "/home/u/midi/a.mid"};
  const std::string bytes = AsString(EncodeSettings(settings));
  ASSERT_EQ(bytes.size(), 10'240u);
  // The six fields start 1024 bytes apart, from 0 to 5120, and a drive uses just the first byte of
  // its field. From 6144 to the end no field lies, and those bytes must be zero too.
  std::string expected(10'240, '\0');
  expected.replace(0, 12, "/home/u/midi");
  expected[1'024] = expected[2'048] = expected[3'072] = '/';
  expected.replace(4'096, 12, "/home/u/midi");
  expected.replace(5'120, 18, "/home/u/midi/a.mid");
  EXPECT_EQ(bytes, expected);
}

TEST(EncodeSettings, ATextOfMoreThan1023BytesIsSavedEmptyTheRestAsUsual) {
  // 1023 bytes and the closing NUL fill a field of 1024 exactly. One byte more leaves no room for
  // the NUL, and the text is then dropped whole, as part of a path would name something else.
  const std::string fits(1'023, 'f');
  const std::string too_long(1'024, 'x');
  const SettingsRecord record = EncodeSettings({too_long, '/', 'C', '/', fits, too_long});
  const std::string bytes = AsString(record);
  EXPECT_EQ(bytes.substr(0, 1'024), std::string(1'024, '\0'));
  EXPECT_EQ(bytes[2'048], 'C');
  EXPECT_EQ(bytes.substr(4'096, 1'024), fits + '\0');
  EXPECT_EQ(bytes.substr(5'120, 1'024), std::string(1'024, '\0'));
  EXPECT_EQ(DecodeSettings(record).file_directory, fits);
}

TEST(DecodeSettings, ReadsBackWhatWasEncoded) {
  const Settings settings{"/a", '/', 'D', '/', "/b/c", "/b/c/d e.mid"};
  EXPECT_EQ(DecodeSettings(EncodeSettings(settings)), settings);
}

TEST(DecodeSettings, ATextFieldWithoutItsNulRestoresNothingAndNeverRunsOn) {
  SettingsRecord record{};
  // A reader that looked for the NUL beyond the field would go on into the drive at 1024.
  std::fill(record.begin(), record.begin() + 1'024, 'a');  // no NUL in the field
  record[1'024] = '/';
  // Together with the fill below this leaves no NUL up to the end of the record, so a search from
  // the last text would run out of it.
  std::fill(record.begin() + 5'120, record.begin() + 6'144, 'z');
  std::fill(record.begin() + 6'144, record.end(), 'q');  // bytes no field covers
  const Settings settings = DecodeSettings(record);
  EXPECT_EQ(settings.directory, "");
  EXPECT_EQ(settings.directory_drive, '/');
  EXPECT_EQ(settings.file_name, "");
}

TEST(SettingsPath, JoinsWithTheSystemsSeparator) {
  EXPECT_EQ(SettingsPath("/home/u"), "/home/u/kelv.cfg");
  EXPECT_EQ(SettingsPath("/"), "/kelv.cfg");
}

TEST(WriteSettingsFile, ReplacesTheFileWithTheRecordOwnerOnlyLeavingNothingElse) {
  TempFolder folder;
  const fs::path path = folder.path() / "kelv.cfg";
  std::ofstream(path) << "old settings";
  // Set wider than the 0600 expected below, so the check shows that the mode comes from the write
  // and not from the file it replaces.
  fs::permissions(path, fs::perms(0644));
  const SettingsRecord record = EncodeSettings({"/x", '/', '/', '/', "/x", ""});
  // An error code is true when it holds an error, so false means the write succeeded.
  ASSERT_FALSE(WriteSettingsFile(path, record));
  EXPECT_EQ(ReadAll(path), AsString(record));
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"kelv.cfg"});
}

TEST(WriteSettingsFile, AWriteThatFailsLeavesTheOldSettings) {
  TempFolder folder;
  const fs::path path = folder.path() / "kelv.cfg";
  const std::string old_record = AsString(EncodeSettings({"/old", '/', '/', '/', "/old", ""}));
  std::ofstream(path, std::ios::binary) << old_record;

  // A file size limit makes the write fail as a full disk would, for any user.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. When it is ignored, the write returns an error that can
  // be checked.
  const auto previous_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit goes down; the hard limit stays, so the process may raise it again. 4096
  // bytes stop the 10240-byte record partway.
  small.rlim_cur = 4'096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::error_code error =
      WriteSettingsFile(path, EncodeSettings({"/new", '/', '/', '/', "/new", ""}));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous_handler);

  // Checked only after the limit and the handler are back, so a failure here cannot leave them
  // changed for later tests.
  EXPECT_EQ(error, std::errc::file_too_large);
  EXPECT_EQ(ReadAll(path), old_record);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"kelv.cfg"});
}

// SIGXFSZ keeps its default here: a write past the limit would end the program halfway
// through the record and leave the temporary file behind. (The child's exit code carries the
// answer: under a limit of 0 even its captured stderr cannot be written.)
TEST(WriteSettingsFileDeathTest, AFileSizeLimitBelowTheRecordFailsWithoutDyingOrLeavingAFile) {
  TempFolder folder;
  const fs::path path = folder.path() / "kelv.cfg";
  const std::string old_record = AsString(EncodeSettings({"/old", '/', '/', '/', "/old", ""}));
  std::ofstream(path, std::ios::binary) << old_record;
  // Nothing fits, part of the record fits, and all but its last byte fits.
  for (const rlim_t size : {rlim_t{0}, rlim_t{4'096}, rlim_t{kSettingsRecordSize - 1}}) {
    // The block runs in a child process, so the limit ends with it and the parent can inspect the
    // folder freely.
    EXPECT_EXIT(
        {
          struct rlimit limit {};
          ::getrlimit(RLIMIT_FSIZE, &limit);
          limit.rlim_cur = size;
          ::setrlimit(RLIMIT_FSIZE, &limit);
          const std::error_code error =
              WriteSettingsFile(path, EncodeSettings({"/new", '/', '/', '/', "/new", ""}));
          std::_Exit(error == std::errc::file_too_large ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "limit " << size;
    EXPECT_EQ(ReadAll(path), old_record);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"kelv.cfg"});
  }
}

// The other side of the boundary: a limit of 10239 fails, while one of exactly 10240 lets the last
// byte through.
TEST(WriteSettingsFileDeathTest, ALimitThatHoldsTheRecordStillWritesIt) {
  TempFolder folder;
  const fs::path path = folder.path() / "kelv.cfg";
  const SettingsRecord record = EncodeSettings({"/x", '/', '/', '/', "/x", ""});
  EXPECT_EXIT(
      {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = kSettingsRecordSize;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::_Exit(WriteSettingsFile(path, record) ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadAll(path), AsString(record));
}

TEST(WriteSettingsFile, AFolderThatCannotBeWrittenToWritesNothing) {
  EXPECT_EQ(WriteSettingsFile("/nonexistent-folder/kelv.cfg", SettingsRecord{}),
            std::errc::no_such_file_or_directory);
}

TEST(ReadSettingsFile, AShortFileReadsAsZerosAfterItsEnd) {
  TempFolder folder;
  const fs::path path = folder.path() / "kelv.cfg";
  std::ofstream(path, std::ios::binary) << "/short";
  const std::optional<SettingsRecord> record = ReadSettingsFile(path);
  ASSERT_TRUE(record);
  // The text is 6 bytes long, so 10234 zeros follow, and the first of them serves as its NUL.
  EXPECT_EQ(AsString(*record), "/short" + std::string(10'240 - 6, '\0'));
  EXPECT_EQ(DecodeSettings(*record).directory, "/short");
}

TEST(ReadSettingsFile, ALongerFileReadsItsFirstRecord) {
  TempFolder folder;
  const fs::path path = folder.path() / "kelv.cfg";
  std::ofstream(path, std::ios::binary) << std::string(10'240, 'r') << "tail";
  // The four bytes after the first 10240 are ignored and are no reason to refuse the file.
  EXPECT_EQ(AsString(*ReadSettingsFile(path)), std::string(10'240, 'r'));
}

// No file gives no record at all, unlike a short file, which gives one filled up with zeros.
TEST(ReadSettingsFile, AMissingFileReadsNothing) {
  EXPECT_FALSE(ReadSettingsFile("/nonexistent-folder/kelv.cfg"));
}

}  // namespace
}  // namespace tessivo
