#include "song_cards.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "drives.h"
#include "file_list_box.h"
#include "smf_builder.h"
#include "song_card_tips.h"
#include "temp_tree.h"

namespace tessivo {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Smf;
using testing::Track;

// Cards made by a stand-in for the scan, counted, each saying how many came before it.
class CountingCards {
 public:
  SongCards::Make Make() {
    return [this](const std::string& path, std::stop_token) {
      SongCard card;
      card.loaded = true;
      card.track_count = ++made;
      card.indicator = fs::path(path).filename().string();
      return card;
    };
  }
  std::atomic<int> made = 0;
};

// The paths the cards' thread says are ready, heard on this thread: Ready is emitted on the
// cards' own thread, where a spy connected directly would be written to while this thread
// reads it.
class ReadyPaths {
 public:
  explicit ReadyPaths(SongCards& cards) {
    QObject::connect(
        &cards, &SongCards::Ready, &receiver_,
        [this](const QByteArray& path) { paths_.push_back(path.toStdString()); },
        Qt::QueuedConnection);
  }
  // The first path not yet taken, once one comes within 5 s; empty when none does.
  std::string Next() {
    QElapsedTimer waited;
    waited.start();
    while (paths_.empty() && waited.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (paths_.empty()) return {};
    std::string path = paths_.front();
    paths_.erase(paths_.begin());
    return path;
  }

 private:
  QObject receiver_;
  std::vector<std::string> paths_;
};

// Waits for the cards' thread to answer the request.
void RequestAndWait(SongCards& cards, const std::string& path) {
  ReadyPaths ready(cards);
  cards.Request(path);
  ASSERT_EQ(ready.Next(), path);
}

void Touch(const std::string& path, int seconds_later) {
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds_later));
}

TEST(SongCardsTest, ACardIsMadeOnceForTheFileAsItIsAndAgainWhenItChanges) {
  testing::TempTree tree;
  const std::string song = tree.File("a.mid", "first");
  const std::string other = tree.File("b.mid", "other");
  CountingCards counting;
  SongCards cards(counting.Make());
  EXPECT_FALSE(cards.Known(song)) << "no card before the first request";

  RequestAndWait(cards, song);
  ASSERT_TRUE(cards.Known(song));
  EXPECT_EQ(cards.Known(song)->track_count, 1);
  RequestAndWait(cards, song);
  EXPECT_EQ(counting.made, 1) << "the same file is not scanned twice";

  RequestAndWait(cards, other);
  EXPECT_EQ(cards.Known(other)->track_count, 2);
  EXPECT_EQ(cards.Known(song)->track_count, 1) << "each path has its own card";

  // The same size, a new modification time.
  tree.File("a.mid", "again");
  Touch(song, 2);
  RequestAndWait(cards, song);
  EXPECT_EQ(cards.Known(song)->track_count, 3);

  // A new size under the modification time the card was made for.
  const auto stamp = fs::last_write_time(song);
  tree.File("a.mid", "longer now");
  fs::last_write_time(song, stamp);
  RequestAndWait(cards, song);
  EXPECT_EQ(cards.Known(song)->track_count, 4);
  RequestAndWait(cards, song);
  EXPECT_EQ(counting.made, 4);

  // A file that is gone is not scanned: its card says it cannot be read.
  fs::remove(song);
  RequestAndWait(cards, song);
  EXPECT_EQ(counting.made, 4);
  EXPECT_FALSE(cards.Known(song)->loaded);
}

TEST(SongCardsTest, ACardThatCouldNotBeMadeIsTriedAgain) {
  testing::TempTree tree;
  const std::string song = tree.File("a.mid", "a");
  std::atomic<int> tries = 0;
  SongCards cards([&](const std::string&, std::stop_token) {
    SongCard card;
    if (++tries == 1) card.failure = "the scan took too long";
    return card;
  });
  RequestAndWait(cards, song);
  EXPECT_EQ(cards.Known(song)->failure, "the scan took too long");
  RequestAndWait(cards, song);
  EXPECT_EQ(cards.Known(song)->failure, "");
  RequestAndWait(cards, song);
  EXPECT_EQ(tries, 2);
}

// Closing the window while a card is being made stops the scan instead of waiting for it.
TEST(SongCardsTest, ClosingStopsACardBeingMade) {
  testing::TempTree tree;
  const std::string song = tree.File("slow.mid", "slow");
  std::atomic<bool> started = false;
  std::atomic<bool> stopped = false;
  {
    SongCards cards([&](const std::string&, std::stop_token stop) {
      started = true;
      for (int i = 0; i < 1000 && !stop.stop_requested(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      stopped = stop.stop_requested();
      return SongCard{};
    });
    cards.Request(song);
    while (!started) std::this_thread::yield();
  }
  EXPECT_TRUE(stopped);
}

TEST(SongCardsTest, TheCardsText) {
  SongCard card;
  card.loaded = true;
  card.length_ms = 267'871;
  card.track_count = 8;
  card.division = 480;
  card.indicator = "GS - Roland";
  card.max_poly = 37;
  card.text_encoding = "SHIFT_JIS";
  card.text_lines = 52;
  EXPECT_EQ(SongCardText("song.mid", card, 256).toStdString(),
            "song.mid\nlength 4:27.871, 8 tracks, division 480\nstandard: GS - Roland\n"
            "MaxPoly 37, within the built-in synthesizer's 256 voices\n"
            "52 lines of text in SHIFT_JIS");

  card.track_count = 1;
  card.division = 0xE728;  // 25 frames a second, 40 ticks a frame
  card.max_poly = 300;
  card.text_lines = 0;
  EXPECT_EQ(SongCardText("big.mid", card, 256).toStdString(),
            "big.mid\nlength 4:27.871, 1 track, time code, 25 frames of 40 ticks a second\n"
            "standard: GS - Roland\nMaxPoly 300, more than the built-in synthesizer's 256 voices: "
            "some notes will be cut short\nno text");
  EXPECT_EQ(SongCardText("big.mid", card, 0).toStdString().find("voices"), std::string::npos);

  // A RIFF MIDI file's own title and artist, as the scan gives them, under the file's name.
  const std::optional<SongCard> titled = SongCardFromScan(
      R"({"loaded":true,"analysisError":0,"title":"Blown","artist":"Bjorn Lynne","text":[]})");
  ASSERT_TRUE(titled);
  EXPECT_TRUE(QString(SongCardText("blown.rmi", *titled, 0))
                  .startsWith("blown.rmi\ntitle: Blown\nartist: Bjorn Lynne\nlength "));

  card.analysis_error = 46;
  EXPECT_EQ(SongCardText("x.mid", card, 256).toStdString(),
            "x.mid\nnot a playable MIDI file (error 46)");
  EXPECT_EQ(SongCardText("gone.mid", SongCard{}, 256).toStdString(),
            "gone.mid\nnot read: missing, unreadable, not a regular file or too large");
  SongCard failed;
  failed.failure = "the scan took too long";
  EXPECT_EQ(SongCardText("slow.mid", failed, 256).toStdString(),
            "slow.mid\nno song card: the scan took too long");
}

// The card as tessivo-scan makes it, from a song written for the test.
TEST(SongCardsTest, TheScanToolMakesTheCard) {
  testing::TempTree tree;
  const std::string song = tree.File(
      "song.mid", testing::AsString(Smf(
                      1, 96,
                      {Track()
                           .Sysex(0, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7})
                           .Text(0, "Title")
                           .Text(0, "")
                           .End(),
                       Track()
                           .Program(0, 0, 0)
                           .NoteOn(0, 0, 60)
                           .NoteOn(0, 0, 64)
                           .NoteOff(192, 0, 60)
                           .NoteOff(0, 0, 64)
                           .End()})));
  const SongCard card = ScanSongCard(TESSIVO_SCAN_TOOL, song);
  EXPECT_EQ(card.failure, "");
  EXPECT_TRUE(card.loaded);
  EXPECT_EQ(card.analysis_error, 0);
  EXPECT_EQ(card.length_ms, 1000);
  EXPECT_EQ(card.track_count, 2);
  EXPECT_EQ(card.division, 96);
  EXPECT_EQ(card.indicator, "GS - Roland");
  EXPECT_EQ(card.max_poly, 2);
  EXPECT_EQ(card.text_encoding, "UTF-8");
  EXPECT_EQ(card.text_lines, 1) << "the lines with text in them";

  const SongCard not_midi =
      ScanSongCard(TESSIVO_SCAN_TOOL, tree.File("notes.mid", "not a song at all"));
  EXPECT_EQ(not_midi.analysis_error, 46);
  const SongCard missing = ScanSongCard(TESSIVO_SCAN_TOOL, tree.Path("missing.mid"));
  EXPECT_FALSE(missing.loaded);
  EXPECT_EQ(missing.failure, "");
  // An odd file name is passed on as its bytes.
  const std::string odd =
      tree.File("\xE9t\xE9.mid", testing::AsString(Smf(0, 96, {Track().End()})));
  EXPECT_TRUE(ScanSongCard(TESSIVO_SCAN_TOOL, odd).loaded);
}

TEST(SongCardsTest, WithoutTheScanToolTheCardSaysSo) {
  testing::TempTree tree;
  const SongCard card = ScanSongCard(tree.Path("no-such-tool"), tree.File("a.mid", "x"));
  EXPECT_NE(card.failure.find("cannot be started"), std::string::npos) << card.failure;
}

// The list's tooltip shows at once, and the card when it comes.
TEST(SongCardTipsTest, TheFileUnderTheMouseGetsItsCard) {
  testing::TempTree tree;
  tree.Folder("songs");
  tree.File("songs/a.mid", "a");
  tree.File("songs/b.mid", "b");
  SetDrives({});
  tree.Enter("songs");
  TFileListBox list;
  list.setMask("*.mid");
  CountingCards counting;
  SongCards cards(counting.Make());
  ReadyPaths ready(cards);
  SongCardTips tips(&list, cards, 256);

  EXPECT_EQ(tips.ToolTip(1).toStdString(), "b.mid\nreading the song...");
  ASSERT_FALSE(ready.Next().empty());
  EXPECT_TRUE(
      tips.ToolTip(1).startsWith("b.mid\nlength 0:00.000, 1 track, division 0\n"
                                 "standard: b.mid\n"))
      << tips.ToolTip(1).toStdString();
  EXPECT_TRUE(tips.ToolTip(5).isEmpty()) << "no file there";
}

}  // namespace
}  // namespace tessivo
