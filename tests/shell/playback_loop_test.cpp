// The playback control loop on the virtual device: press sequences and clock steps, and what
// the flags, the player, the caption, the panels, the position bar, the rows and the file
// list's selection show afterwards.
#include "playback_loop.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <optional>

#include "form_fixture.h"
#include "show_channels.h"
#include "smf_builder.h"
#include "song_state.h"
#include "virtual_device.h"
#include "window_overlay.h"
#include "window_parts.h"

namespace tessivo {
namespace {

using testing::Bytes;
using testing::Track;

// 25 frames of 40 ticks: one tick is one millisecond, whatever the tempo.
constexpr int kMillisecondDivision = 0xE728;

// A song of `ms` milliseconds with a program change at 0 s and at every `change_every_s`.
Bytes SongOf(std::int32_t ms, int change_every_s = 0) {
  // One note sounds from tick 0 to the end, which is why the captions in the table show a
  // polyphony of 1. SongOf(10'000, 3) puts program changes at 3000, 6000 and 9000 ms and the
  // note's end at 10'000.
  Track track;
  track.Program(0, 0, 0).NoteOn(0, 0, 60);
  std::int32_t at = 0;
  // The test for a positive interval comes first because with an interval of 0 `at` would not grow
  // and the loop would not end. The strict comparison keeps a change off the song's last moment: a
  // song of 3000 ms with a change every 3 s gets none.
  for (int program = 1; change_every_s > 0 && at + change_every_s * 1000 < ms; ++program) {
    at += change_every_s * 1000;
    track.Program(change_every_s * 1000, 0, program);
  }
  // Event times are deltas from the event before, so the end of the note takes what is left after
  // the last change: 10'000 - 9000 = 1000 ms. The loop keeps `at` below any positive `ms`, so the
  // cast does not wrap.
  track.NoteOff(static_cast<std::uint32_t>(ms - at), 0, 60).End();
  Bytes file = testing::Header(0, 1, kMillisecondDivision);
  testing::Append(file, track.Chunk());
  return file;
}

// The first four are real mouse clicks on the player's buttons. The others act directly on the
// player, the form, the list or the device, so no button's click handler runs for them.
enum class Do {
  kPlay,
  kStop,
  kNext,
  kPrev,
  kPause,
  kResume,
  kTick,
  kAdvance,
  kSelect,
  kEmptyFolder,
  kClose,
  kLoseSound,  // the device's sound output goes
  kSoundBack,  // and comes back
};

// A kSelect of -1 clears the selection. The other actions ignore the value.
struct Step {
  Do action;
  std::int32_t value = 0;  // milliseconds for kAdvance, the index for kSelect
};

// What a song file in the folder is.
constexpr std::int32_t kNotMidi = -1;
// Both kinds are negative so that they can stand among the lengths in Scenario::songs without
// being taken for one.
constexpr std::int32_t kTooLarge = -2;  // 6.3 MB: too large for the analysis and the player

// The plain fields are compared in every scenario, so leaving one out still claims something: no
// `auto_advance` means the flag must be false, and no `errors` means none may have been shown. The
// optional fields are compared only where a scenario gives them.
struct Expected {
  TMPModes mode;
  int selected;
  const char* file_name;  // MediaPlayer1's FileName while a device is open, else ""
  bool play_pending = false;
  bool auto_advance = false;
  bool stop_pending = false;
  std::int32_t first_step_done = 0;
  std::vector<std::string> errors = {};
  std::string notice = {};  // the last news in the window's overlay, that needs no answer
  std::optional<std::string> caption = {};
  std::optional<std::string> panel1 = {};  // after the folder's path
  std::optional<std::string> panel2 = {};
  // Both are in whole seconds: a song of 125'000 ms at 75'400 ms gives {125, 75}.
  std::optional<std::pair<int, int>> scroll = {};  // maximum, position
  std::optional<int> row_refreshes = {};
};

// Start takes the songs and the selection, Run takes each step in turn, and Check compares once at
// the end. The name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
struct Scenario {
  const char* name;
  std::vector<std::int32_t> songs;  // a.mid, b.mid, ... by length in ms, or the kinds above
  int selected;
  std::vector<Step> steps;
  Expected expected;
};

// The two functions below are free functions with no fixture to write to, so what they record is
// kept here. It outlives a test, and Start clears it for each scenario.
int row_refreshes = 0;
std::vector<std::string> shown_errors;

// Stands in the window's ShowChannels hook. Calls with flag 0 are counted as row refreshes, and
// every call is passed on, so the window still does its usual work.
void CountingShowChannels(std::int32_t flag) {
  if (flag == 0) ++row_refreshes;
  ShowChannels(flag);
}

// Keeps the text of each shown error in order, for Check to compare with the scenario's list.
void RecordError(const std::exception& error) {
  shown_errors.push_back(error.what());
}

// The fixture writes the songs, creates the window over them and then drives it by hand: no tick
// comes from the timer and no song time passes unless a step asks for it, so a scenario gives the
// same result on a slow machine.
class PlaybackLoop : public testing::FormTest {
 protected:
  // The files must exist before the form is created. Both counters are cleared after that and
  // before the selection is set, so creating the window adds nothing to them, while an error from
  // the selecting itself would be kept.
  void Start(const std::vector<std::int32_t>& songs, int selected) {
    for (std::size_t i = 0; i < songs.size(); ++i) {
      // Names rise with the index, so row 0 of the list is a.mid, row 1 is b.mid and so on. The
      // single letter limits a scenario to 26 songs.
      const std::string name = std::string(1, static_cast<char>('a' + i)) + ".mid";
      if (songs[i] == kNotMidi) {
        // A Standard MIDI File begins with the bytes "MThd"; this text does not, so opening the
        // file fails with the player's message.
        tree_.File("start/" + name, "RIFF, not a song");
      } else if (songs[i] == kTooLarge) {
        // A good song padded with zeros, so that its size alone is the reason to refuse it:
        // 6'300'000 bytes is 8544 more than 6 MiB, which is 6'291'456.
        Bytes file = SongOf(1500);
        file.resize(6'300'000, 0);
        tree_.File("start/" + name, std::string(file.begin(), file.end()));
      } else {
        // A program change every 3 s gives the rows a segment to cross; a song of 3 s or less has
        // none.
        const Bytes file = SongOf(songs[i], 3);
        tree_.File("start/" + name, std::string(file.begin(), file.end()));
      }
    }
    form_ = Create();
    form_->Timer1->stop();  // the test gives the ticks
    SetExceptionDisplay(&RecordError);
    Window.ShowChannels = &CountingShowChannels;
    shown_errors.clear();
    row_refreshes = 0;
    form_->FileListBox1->SetItemIndex(selected);
  }

  // Lets a song that is still on its way reach the device before the clock moves. It waits only
  // while the player is open and the device has had no load at all, so it returns at once after a
  // failed open, or when any earlier song of the scenario was loaded.
  void WaitForLargeSong() {
    const auto opened = [this] { return form_->MediaPlayer1->Mode() != mpNotReady; };
    // At most 20'000 rounds of at least 100 microseconds, so about two seconds or more before it
    // gives up. Giving up raises no failure here; the scenario goes on and Check shows the
    // difference.
    for (int i = 0; i < 20'000 && opened() && device_->loads == 0; ++i) {
      Deliver();
      QThread::usleep(100);
    }
    // Runs even when the loop made no round, so that events waiting from the last step are handled
    // before the clock moves.
    Deliver();
  }

  void Run(const Step& step) {
    TMediaPlayer* player = form_->MediaPlayer1;
    // Clicks the middle of the button's own rectangle, so the press takes the user's path, the
    // click handler first and then the button's action. A handler that fails therefore skips the
    // action, as one scenario checks.
    auto press = [&](TMPBtnType button) {
      QTest::mouseClick(player, Qt::LeftButton, {}, player->ButtonRect(button).center());
    };
    switch (step.action) {
      case Do::kPlay:
        return press(btPlay);
      case Do::kStop:
        return press(btStop);
      case Do::kNext:
        return press(btNext);
      case Do::kPrev:
        return press(btPrev);
      case Do::kPause:
        // As the window pauses: armed, so that the caption follows.
        player->SetNotify(true);
        player->SetWait(false);
        player->Pause();
        player->SetNotify(true);
        player->SetWait(false);
        return;
      case Do::kResume:
        // Armed for the caption; the time format then takes the Play's notification, so that
        // the song's end, however near, raises none and the loop advances.
        player->SetNotify(true);
        player->SetWait(false);
        player->Play();
        player->SetTimeFormat(kTimeFormatMilliseconds);
        player->SetNotify(true);
        player->SetWait(false);
        return;
      case Do::kTick:
        // What earlier steps left waiting is delivered first, so the tick sees a song's end that
        // the last kAdvance caused. The handler is called directly because Start stopped the
        // timer.
        Deliver();
        RunHandler([&] { form_->Timer1Timer(form_->Timer1); });
        return;
      case Do::kAdvance:
        WaitForLargeSong();
        // The device's clock counts microseconds. The value is widened before the multiplication
        // because 3'599'000 ms becomes 3'599'000'000, which does not fit in 32 bits.
        device_->Advance(std::int64_t{step.value} * 1000);
        return;
      case Do::kSelect:
        form_->FileListBox1->SetItemIndex(step.value);
        return;
      case Do::kEmptyFolder:
        // Empties the list under a song that plays. The player keeps its file open, so the song
        // can still reach its end with no row to go on from.
        form_->FileListBox1->SetDirectory(tree_.Folder("empty"));
        return;
      case Do::kClose:
        form_->close();
        return;
      case Do::kLoseSound:
        // The text given here is the one that must turn up in the window's overlay, so the
        // scenarios repeat it word for word as their notice.
        device_->SetState(DeviceState::kOutputLost, "The sound output was lost.");
        return;
      case Do::kSoundBack:
        device_->SetState(DeviceState::kReady);
        return;
    }
  }

  // The name without its folder, and "" while no device is open, even if the player still holds a
  // name then. For a name with no slash, find_last_of gives npos, and npos + 1 wraps to 0, which
  // keeps the whole name.
  std::string FileName() const {
    const std::string& name = form_->MediaPlayer1->FileName();
    return form_->MediaPlayer1->Mode() == mpNotReady || name.empty()
               ? ""
               : name.substr(name.find_last_of('/') + 1);
  }

  // Delivers waiting events but gives no tick, so flags meant for the next tick, such as
  // PlayPending after a first Next, can still be seen.
  void Check(const Expected& expected) {
    Deliver();
    EXPECT_EQ(form_->MediaPlayer1->Mode(), expected.mode);
    EXPECT_EQ(form_->FileListBox1->ItemIndex(), expected.selected);
    EXPECT_EQ(FileName(), expected.file_name);
    EXPECT_EQ(PlayPending, expected.play_pending);
    EXPECT_EQ(AutoAdvanceArmed, expected.auto_advance);
    EXPECT_EQ(StopPending, expected.stop_pending);
    EXPECT_EQ(FirstStepDone, expected.first_step_done);
    // The table is built before any fixture exists, so it cannot know the path of the test's
    // folder. Its short forms are turned into the full messages here.
    std::vector<std::string> errors;
    for (const std::string& error : expected.errors) {
      // "not-midi:x.mid" stands for the player's message about that file of the folder.
      // "too-large:x.mid" likewise for a file too large to play.
      if (error.starts_with("not-midi:")) {
        // 9 is the length of "not-midi:", so "not-midi:b.mid" leaves "b.mid"; "too-large:" below
        // is one character longer.
        errors.push_back("Cannot play \"" + tree_.Path("start/" + error.substr(9)) +
                         "\": it is not a Standard MIDI File.");
      } else if (error.starts_with("too-large:")) {
        errors.push_back("Cannot play \"" + tree_.Path("start/" + error.substr(10)) +
                         "\": it is 6 MiB or larger, too large for a song.");
      } else {
        errors.push_back(error);
      }
    }
    // Compares whole lists, so a missing, extra, repeated or misplaced error fails the scenario.
    EXPECT_EQ(shown_errors, errors);
    EXPECT_EQ(form_->findChild<WindowOverlay*>()->Text().toStdString(), expected.notice);
    if (expected.caption) {
      EXPECT_EQ(form_->windowTitle().toStdString(), *expected.caption);
    }
    if (expected.panel1) {
      const std::string panel1 = form_->Panel1->text().toStdString();
      const std::string folder = tree_.Path("start") + "/";
      // The folder's path is cut off only if the panel begins with it. Otherwise the whole text is
      // compared, as when nothing is selected and the panel holds just two spaces.
      EXPECT_EQ(panel1.starts_with(folder) ? panel1.substr(folder.size()) : panel1,
                *expected.panel1);
    }
    if (expected.panel2) {
      EXPECT_EQ(form_->Panel2->text().toStdString(), *expected.panel2);
    }
    if (expected.scroll) {
      EXPECT_EQ(form_->ScrollBar1->minimum(), 0);
      EXPECT_EQ(form_->ScrollBar1->maximum(), expected.scroll->first);
      EXPECT_EQ(form_->ScrollBar1->value(), expected.scroll->second);
    }
    if (expected.row_refreshes) {
      EXPECT_EQ(row_refreshes, *expected.row_refreshes);
    }
  }
};

// GoogleTest finds this by its name and argument type and prints the scenario's name in messages,
// where it would otherwise print the bytes of the struct.
void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

class LoopScenarios : public PlaybackLoop, public ::testing::WithParamInterface<Scenario> {};

// Short names that let the table say {kPlay} for a step. A new action in Do needs one here too
// before the table can use it this way.
constexpr Do kPlay = Do::kPlay, kStop = Do::kStop, kNext = Do::kNext, kPrev = Do::kPrev,
             kPause = Do::kPause, kResume = Do::kResume, kTick = Do::kTick, kAdvance = Do::kAdvance,
             kSelect = Do::kSelect, kEmptyFolder = Do::kEmptyFolder, kClose = Do::kClose,
             kLoseSound = Do::kLoseSound, kSoundBack = Do::kSoundBack;

// Nothing is checked between steps, so a state in the middle of a sequence needs a scenario of its
// own that ends there.
TEST_P(LoopScenarios, EndsAsExpected) {
  const Scenario& scenario = GetParam();
  Start(scenario.songs, scenario.selected);
  for (const Step& step : scenario.steps) Run(step);
  Check(scenario.expected);
}

// RowsChangeOncePerSegmentCrossing shows how to read an entry: its song changes program at 3, 6
// and 9 s, the steps tick once a second up to 6 s, and so two refreshes are expected. Some entries
// differ by their last ticks alone: one tick after the end of the last file leaves `stop_pending`
// set, while with two more ticks it must be clear again.
const Scenario kScenarios[] = {
    {"PlayStartsTheSelectedSong",
     {5000, 4000},
     0,
     {{kPlay}},
     {.mode = mpPlaying,
      .selected = 0,
      .file_name = "a.mid",
      .auto_advance = true,
      .caption = "Tessivo...Playing  [MaxPoly: 1 ]",
      .panel1 = "a.mid  ",
      .scroll = std::pair{5, 0}}},
    {"TicksShowTheTimeAndMoveTheBar",
     {125'000},
     0,
     {{kPlay}, {kTick}, {kAdvance, 75'400}, {kTick}},
     {.mode = mpPlaying,
      .selected = 0,
      .file_name = "a.mid",
      .auto_advance = true,
      .panel2 = "01:15 / 02:05",
      .scroll = std::pair{125, 75}}},
    {"NaturalEndStartsTheNextFile",
     {2000, 3000},
     0,
     {{kPlay}, {kTick}, {kAdvance, 2000}, {kTick}},
     {.mode = mpPlaying, .selected = 1, .file_name = "b.mid", .auto_advance = true}},
    {"NaturalEndWithNoSelectionStartsTheFirstFile",
     {2000, 3000},
     1,
     {{kPlay}, {kTick}, {kSelect, -1}, {kAdvance, 3000}, {kTick}},
     {.mode = mpPlaying,
      .selected = 0,
      .file_name = "a.mid",
      .auto_advance = true,
      .panel1 = "a.mid  "}},
    {"PlayWithNothingSelectedOpensNoFile",
     {2000, 3000},
     -1,
     {{kPlay}, {kTick}},
     {.mode = mpNotReady,
      .selected = -1,
      .file_name = "",
      .errors = {"There is no file to play: choose a MIDI file in the list."},
      .panel1 = "  "}},
    {"SongEndingAfterTheListEmptiedStopsAtTheNextTick",
     {2000},
     0,
     {{kPlay}, {kTick}, {kEmptyFolder}, {kAdvance, 2000}, {kTick}, {kNext}, {kPrev}, {kTick}},
     {.mode = mpStopped, .selected = -1, .file_name = "a.mid"}},
    {"EndOfTheLastFileStopsAndKeepsTheSelection",
     {2000, 3000},
     1,
     {{kPlay}, {kTick}, {kAdvance, 3000}, {kTick}, {kTick}, {kTick}},
     {.mode = mpStopped, .selected = 1, .file_name = "b.mid"}},
    {"EndOfTheLastFileSetsTheStopForTheNextTick",
     {2000},
     0,
     {{kPlay}, {kTick}, {kAdvance, 2000}, {kTick}},
     {.mode = mpStopped, .selected = 0, .file_name = "a.mid", .stop_pending = true}},
    {"PausedSongHoldsItsPlaceAndNeverAdvances",
     {2000, 3000},
     0,
     {{kPlay},
      {kTick},
      {kAdvance, 1000},
      {kTick},
      {kPause},
      {kTick},
      {kAdvance, 5000},
      {kTick},
      {kTick}},
     {.mode = mpPaused,
      .selected = 0,
      .file_name = "a.mid",
      .auto_advance = true,
      .caption = "Tessivo...Paused  [MaxPoly: 1 ]",
      .panel2 = "00:01 / 00:02",
      .scroll = std::pair{2, 1}}},
    {"PausedSongResumesWhereItWas",
     {3000, 3000},
     0,
     {{kPlay}, {kTick}, {kAdvance, 1000}, {kPause}, {kTick}, {kResume}, {kAdvance, 1000}, {kTick}},
     {.mode = mpPlaying,
      .selected = 0,
      .file_name = "a.mid",
      .auto_advance = true,
      .caption = "Tessivo...Playing  [MaxPoly: 1 ]",
      .panel2 = "00:02 / 00:03"}},
    {"ResumedSongEndsAndAdvances",
     {2000, 3000},
     0,
     {{kPlay},
      {kTick},
      {kAdvance, 1000},
      {kPause},
      {kTick},
      {kResume},
      {kAdvance, 1000},
      {kTick},
      {kTick}},
     {.mode = mpPlaying, .selected = 1, .file_name = "b.mid", .auto_advance = true}},
    {"StopWhilePausedNeverAdvances",
     {2000, 3000},
     0,
     {{kPlay}, {kTick}, {kAdvance, 1000}, {kPause}, {kStop}, {kTick}, {kTick}},
     {.mode = mpStopped, .selected = 0, .file_name = "a.mid"}},
    {"StopDuringASongNeverAdvances",
     {5000, 3000},
     0,
     {{kPlay}, {kTick}, {kAdvance, 1000}, {kStop}, {kTick}, {kTick}},
     {.mode = mpStopped,
      .selected = 0,
      .file_name = "a.mid",
      .caption = "Tessivo...Stopped  [MaxPoly: 1 ]"}},
    {"FirstNextStartsAtOnceAndAgainAtTheNextTick",
     {2000, 3000},
     0,
     {{kNext}},
     {.mode = mpStopped,
      .selected = 1,
      .file_name = "b.mid",
      .play_pending = true,
      .first_step_done = 1}},
    {"FirstNextThenTickPlaysTheNewFileFromItsStart",
     {2000, 3000},
     0,
     {{kNext}, {kTick}},
     {.mode = mpPlaying,
      .selected = 1,
      .file_name = "b.mid",
      .auto_advance = true,
      .first_step_done = 1,
      .scroll = std::pair{3, 0}}},
    {"LaterNextWaitsForTheTick",
     {2000, 3000, 4000},
     0,
     {{kNext}, {kTick}, {kNext}},
     {.mode = mpStopped,
      .selected = 2,
      .file_name = "c.mid",
      .play_pending = true,
      .first_step_done = 1}},
    {"PrevMovesUpAndStartsAtTheTick",
     {2000, 3000, 4000},
     2,
     {{kPlay}, {kPrev}, {kTick}},
     {.mode = mpPlaying,
      .selected = 1,
      .file_name = "b.mid",
      .auto_advance = true,
      .first_step_done = 1}},
    {"NextOnTheLastFileStopsTheSongAndNothingFollows",
     {2000, 3000},
     1,
     {{kPlay}, {kTick}, {kNext}, {kTick}, {kTick}},
     {.mode = mpStopped, .selected = 1, .file_name = "b.mid", .scroll = std::pair{3, 0}}},
    {"PrevOnTheFirstFileStopsTheSongAndNothingFollows",
     {2000, 3000},
     0,
     {{kPlay}, {kTick}, {kAdvance, 1000}, {kPrev}, {kTick}, {kTick}},
     {.mode = mpStopped, .selected = 0, .file_name = "a.mid"}},
    {"EmptyListPrevAndNextOnlyFailWithoutADevice",
     {},
     -1,
     {{kNext}, {kPrev}, {kTick}},
     {.mode = mpNotReady,
      .selected = -1,
      .file_name = "",
      .errors = {kNoDeviceOpen, kNoDeviceOpen}}},
    {"FileTooLargeToShowIsNotPlayedBlind",
     {kTooLarge},
     0,
     {{kPlay}, {kTick}, {kAdvance, 1000}, {kTick}},
     {.mode = mpNotReady,
      .selected = 0,
      .file_name = "",
      .errors = {"too-large:a.mid"},
      .row_refreshes = 0}},
    {"OpenFailingSkipsTheRestAndShowsTheError",
     {kNotMidi},
     0,
     {{kPlay}, {kTick}},
     {.mode = mpNotReady, .selected = 0, .file_name = "", .errors = {"not-midi:a.mid"}}},
    {"FailedOpenLeavesNoTimeBarOrPolyphonyOfTheSongBefore",
     {5000, kNotMidi},
     0,
     {{kPlay}, {kTick}, {kAdvance, 2000}, {kTick}, {kSelect, 1}, {kPlay}, {kTick}},
     {.mode = mpNotReady,
      .selected = 1,
      .file_name = "",
      .auto_advance = true,
      .errors = {"not-midi:b.mid"},
      .caption = "Tessivo...Not ready  [MaxPoly: 0 ]",
      .panel2 = "00:00 / 00:00",
      .scroll = std::pair{0, 0}}},
    {"OpenFailingOnAutoAdvanceIsNotRetried",
     {2000, kNotMidi},
     0,
     {{kPlay}, {kTick}, {kAdvance, 2000}, {kTick}, {kTick}, {kTick}},
     {.mode = mpNotReady, .selected = 1, .file_name = "", .errors = {"not-midi:b.mid"}}},
    {"FirstNextOntoAFileThatFailsLeavesNothingPending",
     {2000, kNotMidi},
     0,
     {{kNext}, {kTick}},
     {.mode = mpNotReady,
      .selected = 1,
      .file_name = "",
      .first_step_done = 1,
      .errors = {"not-midi:b.mid"}}},
    {"RowsChangeOncePerSegmentCrossing",
     {10'000},
     0,
     {{kPlay},
      {kTick},
      {kAdvance, 1000},
      {kTick},
      {kAdvance, 1000},
      {kTick},
      {kAdvance, 1000},
      {kTick},
      {kAdvance, 1000},
      {kTick},
      {kAdvance, 1000},
      {kTick},
      {kAdvance, 1000},
      {kTick}},
     {.mode = mpPlaying,
      .selected = 0,
      .file_name = "a.mid",
      .auto_advance = true,
      .row_refreshes = 2}},
    {"SongUnderOneSecond",
     {800},
     0,
     {{kPlay}, {kTick}},
     {.mode = mpPlaying,
      .selected = 0,
      .file_name = "a.mid",
      .auto_advance = true,
      .panel2 = "00:00 / 00:00",
      .scroll = std::pair{0, 0}}},
    {"JustUnderAnHourShowsTheShortTime",
     {3'599'999},
     0,
     {{kPlay}, {kTick}, {kAdvance, 3'599'000}, {kTick}},
     {.mode = mpPlaying,
      .selected = 0,
      .file_name = "a.mid",
      .auto_advance = true,
      .panel2 = "59:59 / 59:59"}},
    {"AnHourShowsTheLongTime",
     {3'600'000},
     0,
     {{kPlay}, {kTick}},
     {.mode = mpPlaying,
      .selected = 0,
      .file_name = "a.mid",
      .auto_advance = true,
      .panel2 = "00:00:00 / 01:00:00"}},
    {"LostSoundStopsTheSongAndNothingAdvances",
     {3000, 2000},
     0,
     {{kPlay}, {kTick}, {kAdvance, 1000}, {kTick}, {kLoseSound}, {kTick}, {kTick}},
     {.mode = mpStopped,
      .selected = 0,
      .file_name = "a.mid",
      .notice = "The sound output was lost.",
      .caption = "Tessivo...Stopped  [MaxPoly: 1 ]",
      .panel2 = "00:01 / 00:03"}},
    {"SongStoppedByLostSoundPlaysOnOnceItIsBackAndTheLoopGoesOn",
     {3000, 2000},
     0,
     {{kPlay},
      {kTick},
      {kAdvance, 1000},
      {kTick},
      {kLoseSound},
      {kTick},
      {kSoundBack},
      {kTick},
      {kAdvance, 1000},
      {kTick},
      {kAdvance, 1000},
      {kTick},
      {kTick}},
     {.mode = mpPlaying,
      .selected = 1,
      .file_name = "b.mid",
      .auto_advance = true,
      .notice = "The sound output was lost.",
      .caption = "Tessivo...Playing  [MaxPoly: 1 ]"}},
    {"ClickHandlerThatFailsSkipsTheButtonsAction",
     {2000, kNotMidi},
     0,
     {{kPlay}, {kTick}, {kSelect, 1}, {kPlay}},
     {.mode = mpNotReady,
      .selected = 1,
      .file_name = "",
      .auto_advance = true,
      .errors = {"not-midi:b.mid"}}},
    {"ClosingTheWindowStopsAndClosesThePlayer",
     {5000},
     0,
     {{kPlay}, {kTick}, {kClose}},
     {.mode = mpNotReady, .selected = 0, .file_name = ""}},
};

// Gives each case its scenario's name instead of a number, so that one can be run alone by a
// filter on that name.
INSTANTIATE_TEST_SUITE_P(Table, LoopScenarios, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// The elapsed time is in seconds but the length is in milliseconds. The length alone picks the
// form: 3'599'999 ms gives minutes and seconds, and one millisecond more gives hours to both
// times, even at 0 elapsed.
TEST(PlayTime, FormatsOfTheTimePanel) {
  struct Case {
    std::int32_t elapsed, length;
    const char* text;
  };
  // Parts of a second are dropped, not rounded: 200'500 ms is 03:20 and 999 ms is 00:00. In the
  // long form 3725 s is 1 h 2 min 5 s, and 4'000'000 ms is 4000 s, or 01:06:40.
  for (const Case& c :
       {Case{75, 200'500, "01:15 / 03:20"}, Case{3725, 4'000'000, "01:02:05 / 01:06:40"},
        Case{0, 3'599'999, "00:00 / 59:59"}, Case{0, 3'600'000, "00:00:00 / 01:00:00"},
        Case{0, 999, "00:00 / 00:00"}}) {
    char text[kPlayTimeSize];
    FormatPlayTime(c.elapsed, c.length, text);
    EXPECT_STREQ(text, c.text) << c.elapsed << " of " << c.length;
  }
}

TEST(ModeNames, AllSevenModes) {
  char caption[kCaptionSize];
  // The order is that of the mode numbers, since the loop uses the mode as the index. The list
  // must have an entry for each mode below kModeCount.
  const char* expected[] = {"Not ready", "Stopped", "Playing", "Recording",
                            "Seeking",   "Paused",  "Open"};
  for (int mode = 0; mode < kModeCount; ++mode) {
    EXPECT_STREQ(ModeNames[mode], expected[mode]);
    FormatCaption(mode, 23, caption);
    // The buffer is made a std::string so that the text is compared and not the pointers. The two
    // spaces before the bracket and the one before its end are part of the caption.
    EXPECT_EQ(std::string(caption),
              std::string("Tessivo...") + expected[mode] + "  [MaxPoly: 23 ]");
  }
}

}  // namespace
}  // namespace tessivo
