// The open song's practice settings: recalled when it opens, given to the player, kept when
// they change and where the song is left; the loop key's three steps.

#include "song_practice.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace tessivo {
namespace {

// SongPractice stands between the song database and a player, and this fake player records what it
// is told and supplies the position. Tests open a song first, then change settings or press the
// loop key, and check both the player's values and the notices. Settings survive into a second
// SongPractice because both use the same database file, while the fake player is shared by the
// two.
class FakePlayer final : public PracticePlayer {
 public:
  void SetTempo(int percent) override { tempo = percent; }
  void SetTranspose(int semitones) override { transpose = semitones; }
  // The length is taken without regard to direction, so a span given end first is accepted. A
  // refused span leaves the earlier loop in place, and an empty one clears it.
  LoopResult SetLoop(std::optional<LoopSpan> span) override {
    if (span && std::abs(span->end - span->start) < kMinLoopMicros) return LoopResult::kTooShort;
    loop = span;
    return LoopResult::kSet;
  }
  std::int64_t PositionMicros() override { return position; }

  // Neither start value is one a song can have, so reading 100 and 0 after an opening proves that
  // the player was told.
  int tempo = -1;
  int transpose = -99;
  std::optional<LoopSpan> loop;
  std::int64_t position = 0;
};

class SongPracticeTest : public ::testing::Test {
 protected:
  SongPracticeTest() {
    for (const char* name : {"a.mid", "b.mid"}) {
      QFile file(folder_.filePath(name));
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      // The name goes into the bytes because songs are told apart by content; equal bytes would
      // make both files one song.
      file.write(QByteArray("MThd song ") + name);
    }
  }
  std::unique_ptr<SongPractice> Practice() {
    auto practice = std::make_unique<SongPractice>(
        std::make_unique<SongMemory>(folder_.filePath("songs.sqlite")));
    practice->Attach(&player_);
    return practice;
  }
  QString Song(const char* name) const { return folder_.filePath(name); }

  QTemporaryDir folder_;
  FakePlayer player_;
};

TEST_F(SongPracticeTest, SettingsComeBackWithTheirSongAndOthersPlayAsWritten) {
  {
    auto practice = Practice();
    practice->SongOpened(Song("a.mid"));
    EXPECT_EQ(player_.tempo, 100);
    EXPECT_EQ(player_.transpose, 0);
    practice->StepTempo(-SongPractice::kTempoStepPercent);
    practice->StepTempo(-SongPractice::kTempoStepPercent);
    practice->StepTranspose(-1);
    // Given end first, the loop comes back below in order, as 1 s to 2 s.
    ASSERT_EQ(practice->SetLoop(LoopSpan{2'000'000, 1'000'000}), LoopResult::kSet);
    player_.position = 30'000'000;
    // The report of a stop stores the position of 30 s as the place to resume from.
    practice->PlayerReported(true, false);  // stopped there
    practice->SongOpened(Song("b.mid"));
    EXPECT_EQ(player_.tempo, 100);
    EXPECT_EQ(player_.transpose, 0);
    EXPECT_FALSE(player_.loop);
    EXPECT_FALSE(practice->ResumeMicros());
  }
  auto practice = Practice();
  practice->SongOpened(Song("a.mid"));
  EXPECT_EQ(player_.tempo, 90);
  EXPECT_EQ(player_.transpose, -1);
  EXPECT_EQ(player_.loop, (LoopSpan{1'000'000, 2'000'000}));
  EXPECT_EQ(practice->ResumeMicros(), 30'000'000);
  EXPECT_EQ(SongPractice::SettingsText(*practice->Recall(Song("a.mid"))),
            "Tempo 90 %\nTranspose -1\nLoop 0:01 to 0:02\nResume at 0:30");
  // Played to its end, the song has no place to resume from; its settings stay.
  practice->PlayerReported(false, true);
  practice->SongOpened(Song("a.mid"));
  EXPECT_FALSE(practice->ResumeMicros());
  EXPECT_EQ(player_.tempo, 90);
  // Forgetting acts on the open song: its stored settings go and the player returns to the
  // defaults at once.
  practice->Forget();
  EXPECT_EQ(player_.tempo, 100);
  EXPECT_FALSE(player_.loop);
  EXPECT_FALSE(practice->Recall(Song("a.mid")));
}

TEST_F(SongPracticeTest, TheLoopKeySetsTheStartThenTheEndThenClears) {
  auto practice = Practice();
  QSignalSpy notices(practice.get(), &SongPractice::Notice);
  practice->SongOpened(Song("a.mid"));
  player_.position = 1'000'000;
  practice->LoopKey();
  EXPECT_FALSE(player_.loop);
  player_.position = 1'020'000;  // 20 ms on: refused, and the next L starts again
  // 1,020,000 - 1,000,000 is 20,000 microseconds, under the minimum of 50,000, so the marked start
  // is dropped along with the attempt.
  practice->LoopKey();
  EXPECT_FALSE(player_.loop);
  EXPECT_EQ(notices.last().at(0).toString(), "A loop must be at least 50 ms long");
  // The position has not moved, so this press marks 1.02 s as the new start, which the notice
  // shows as 0:01.
  practice->LoopKey();
  player_.position = 4'000'000;
  practice->LoopKey();
  EXPECT_EQ(player_.loop, (LoopSpan{1'020'000, 4'000'000}));
  EXPECT_EQ(notices.last().at(0).toString(), "Loop 0:01 to 0:04");
  practice->LoopKey();
  EXPECT_FALSE(player_.loop);
  EXPECT_EQ(notices.last().at(0).toString(), "Loop off");
}

TEST_F(SongPracticeTest, TempoAndTransposeStayWithinTheirRangesAndSayWhereTheyAre) {
  auto practice = Practice();
  QSignalSpy notices(practice.get(), &SongPractice::Notice);
  practice->SongOpened(Song("a.mid"));
  practice->SetTempo(1000);
  EXPECT_EQ(player_.tempo, kMaxTempoPercent);
  EXPECT_EQ(notices.last().at(0).toString(), "Tempo 400 %");
  practice->SetTempo(1);
  EXPECT_EQ(player_.tempo, kMinTempoPercent);
  practice->SetTranspose(30);
  EXPECT_EQ(player_.transpose, kMaxTranspose);
  EXPECT_EQ(notices.last().at(0).toString(), "Transpose +24");
  // From +24 a step of -48 lands exactly on the lower limit of -24.
  practice->StepTranspose(-48);
  EXPECT_EQ(notices.last().at(0).toString(), "Transpose -24");
}

}  // namespace
}  // namespace tessivo
