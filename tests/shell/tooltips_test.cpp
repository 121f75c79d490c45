// The window's tooltips: the standard indicator says what decided it, each channel row what
// its channel asks for and what the player's output plays for it.
#include <fluidsynth.h>

#include <QHelpEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "analysis.h"
#include "form_fixture.h"
#include "row_tooltips.h"
#include "sf2_builder.h"
#include "smf_builder.h"
#include "song_card_tips.h"

namespace tessivo {
namespace {

using testing::Bytes;
using testing::Smf;
using testing::Track;

// The message as a Standard MIDI File stores it: the leading F0 is left out and the closing F7 is
// part of the data.
const Bytes kXgReset{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

PlayerOutput Synth(const std::string& soundfont) {
  PlayerOutput output;
  output.kind = PlayerOutput::Kind::kSynth;
  output.soundfont = soundfont;
  return output;
}

class ToolTipTest : public testing::FormTest {
 protected:
  void SetUp() override {
    // A fallback is what these tests ask for: the synth's warnings about it are expected.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    soundfont_ = tree_.Path("fixture.sf2");
    testing::WriteSf2File(
        soundfont_,
        {{"Grand", 0, 0}, {"Rhodes EP", 0, 4}, {"Violin", 0, 40}, {"Standard", 128, 0}});
    // No device of the user's: the rows are told where songs play by the test.
    FormSetup setup = testing::TestSetup(tree_, device_);
    setup.device_source = [] { return std::shared_ptr<SequencerDevice>(); };
    form_ = Create("start", std::move(setup));
    form_->Timer1->stop();
  }

  // Writes to the same path each time, so a second call in a test replaces the first song. A
  // failed ASSERT here leaves only this helper; the test goes on with its next line.
  void Load(const Bytes& song) {
    const std::string path = tree_.File("start/song.mid", testing::AsString(song));
    ASSERT_TRUE(LoadSong(path.c_str()));
  }

  // The row's tooltip once the synthesizer has answered.
  std::string Answered(int row) {
    RowToolTips& tips = form_->RowTips();
    QSignalSpy answers(&tips, &RowToolTips::Answered);
    // Asks for the text again after each signal, since an answer may be for another row. After 100
    // waits of at most 100 ms, about 10 s, the text that still says "asking" is returned, and the
    // caller's comparison shows it.
    for (int wait = 0; wait < 100 && tips.ToolTip(row).contains("asking"); ++wait) {
      answers.wait(100);
    }
    return tips.ToolTip(row).toStdString();
  }

  void PlayOnSynth() {
    form_->RowTips().SetOutputSource([this] { return Synth(soundfont_); });
  }

  std::string soundfont_;
};

// One channel for each outcome with the fixture's four presets: channel 0 asks for program 40,
// which is there; channel 1 for bank 0/112 program 4, which is there in bank 0 only; channel 9 for
// kit 25, where kit 0 is the only kit. Channels count from 0 here and from 1 in the tooltips,
// hence 01, 02 and 10.
const Bytes kSong = Smf(0, 96,
                        {Track()
                             .Sysex(0, kXgReset)
                             .Program(0, 0, 40)
                             .NoteOn(0, 0, 60)
                             .Bank(0, 1, 0, 112)
                             .Program(0, 1, 4)
                             .NoteOn(0, 1, 60)
                             .Program(0, 9, 25)
                             .NoteOn(0, 9, 36)
                             .End()});

TEST_F(ToolTipTest, TheIndicatorSaysWhatDecidedTheStandard) {
  Load(kSong);
  EXPECT_EQ(form_->Panel21->text().toStdString(), "XG - Yamaha");
  EXPECT_EQ(form_->Panel21->toolTip().toStdString(), "XG reset in track 1 at 0:00.000");
  // This song has no reset, so the bank select alone has to decide; channel 3 is shown as channel
  // 4.
  Load(Smf(0, 96, {Track().Bank(0, 3, 121, 2).Program(0, 3, 0).NoteOn(0, 3, 60).End()}));
  EXPECT_EQ(form_->Panel21->text().toStdString(), "GM2 - Standard");
  EXPECT_EQ(form_->Panel21->toolTip().toStdString(), "channel 4 asks for bank 121/2: GM2");
  // LoadSong has to return true for these bytes as well: the failure is read from the indicator's
  // tooltip.
  Load(Bytes{'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'});
  EXPECT_EQ(form_->Panel21->toolTip().toStdString(), "not a Standard MIDI File (error 46)");
}

TEST_F(ToolTipTest, RowsSayWhatTheBuiltInSynthesizerPlays) {
  PlayOnSynth();
  Load(kSong);
  EXPECT_EQ(Answered(0),
            "01. Violin\nasks for bank 0/0, program 40\nplays Violin (bank 0, program 40)\n"
            "built-in synthesizer, SoundFont fixture.sf2");
  EXPECT_EQ(Answered(1),
            "02.  Rhodes Piano\nasks for bank 0/112, program 4\n"
            "plays Rhodes EP (bank 0, program 4), capital tone\n"
            "built-in synthesizer, SoundFont fixture.sf2");
  EXPECT_EQ(Answered(2),
            "10. TR-808\nasks for bank 0/0, program 25, drum kit TR-808\n"
            "the SoundFont has no drum kit 25: plays Standard, bank 128 program 0 (fallback: Standard kit)\n"
            "built-in synthesizer, SoundFont fixture.sf2");
  EXPECT_TRUE(form_->RowTips().ToolTip(3).isEmpty()) << "a row without a channel";
}

// Hovering a row shows its tooltip at once, and the answer replaces it when it comes.
TEST_F(ToolTipTest, AHoveredRowFollowsTheAnswer) {
  PlayOnSynth();
  Load(kSong);
  QLabel* panel = form_->RowPanel(1);
  // The window's own activation, still on its way, would hide any tooltip shown before it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
  QHelpEvent hover(QEvent::ToolTip, QPoint(4, 4), panel->mapToGlobal(QPoint(4, 4)));
  // sendEvent delivers the event before it returns, so the tooltip can be checked on the next
  // line.
  QApplication::sendEvent(panel, &hover);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_TRUE(QToolTip::text().startsWith("02.  Rhodes Piano\n"));
  // Called for its waiting: it runs the event loop until the answer has arrived, and the result is
  // not needed.
  Answered(1);
  EXPECT_TRUE(QToolTip::text().contains("plays Rhodes EP (bank 0"))
      << QToolTip::text().toStdString();
  QToolTip::hideText();
}

TEST_F(ToolTipTest, OnAnAlsaPortTheConnectedSynthesizerDecides) {
  form_->RowTips().SetOutputSource([] {
    PlayerOutput port;
    port.kind = PlayerOutput::Kind::kAlsaPort;
    port.port = "128:0";
    return port;
  });
  Load(kSong);
  // Read without waiting: the text for a port has to be final at the first call.
  EXPECT_EQ(form_->RowTips().ToolTip(0).toStdString(),
            "01. Violin\nasks for bank 0/0, program 40\nplays on ALSA port 128:0: the instrument "
            "that sounds is up to the connected synthesizer");
}

TEST_F(ToolTipTest, ASoundFontThatCannotBeLoadedIsSaid) {
  // No file of this name is written to the tree. The tooltip gives the name without its folder.
  form_->RowTips().SetOutputSource([this] { return Synth(tree_.Path("gone.sf2")); });
  Load(kSong);
  EXPECT_EQ(Answered(0),
            "01. Violin\nasks for bank 0/0, program 40\n"
            "the built-in synthesizer has no SoundFont it can load (gone.sf2)");
}

// The file list's card comes from the scan tool beside the program.
TEST_F(ToolTipTest, FilesGetTheirSongCard) {
  // The track ends 96 ticks in, one quarter note at division 96. Without a tempo event the default
  // of 120 beats a minute holds, which gives the 0:00.500 on the card.
  tree_.File("cards/one.mid",
             testing::AsString(Smf(0, 96, {Track().Sysex(0, kXgReset).NoteOn(0, 0, 60).End(96)})));
  form_->FileListBox1->SetDirectory(tree_.Path("cards"));
  ASSERT_EQ(form_->FileListBox1->ItemsCount(), 1);
  SongCardTips& tips = form_->FileTips();
  QString card = tips.ToolTip(0);
  EXPECT_EQ(card.toStdString(), "one.mid\nreading the song...");
  // Asks again up to 100 times, 50 ms apart, so for about 5 s; qWait keeps the event loop running
  // meanwhile.
  for (int wait = 0; wait < 100 && card.contains("reading"); ++wait) {
    QTest::qWait(50);
    card = tips.ToolTip(0);
  }
  EXPECT_EQ(card.toStdString(),
            "one.mid\nlength 0:00.500, 1 track, division 96\nstandard: XG - Yamaha\n"
            "MaxPoly 1, within the built-in synthesizer's 256 voices\nno text");
}

}  // namespace
}  // namespace tessivo
