/*
 * Drives a Transport through an AlsaOutput into a fake sequencer port and checks the events the
 * port recorded. Songs are built as MIDI file bytes, turned into SongEvents and loaded; each pump
 * then moves whatever is due within the look-ahead to the port, either stamped for the queue or
 * sent directly. Two clocks stand still until a test moves them: the port's `now`, which times the
 * queue, and `wall_`, which times the pause after a reset. Commands to the transport are followed
 * by a pump before their effect on the port is checked. The first tests convert single messages
 * without any transport.
 */
#include "alsa_output.h"
#include "transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "midi_rules.h"

#include "fake_seq_port.h"
#include "midi_fixture.h"

namespace tessivo {
namespace {

using testing::Bytes;
using testing::FakeSeqPort;
using testing::SentEvent;
using testing::Song;
using testing::Track;

// A read that fails is reported, yet the song is still returned: EXPECT is used because gtest's
// ASSERT macros need a function that returns void.
std::shared_ptr<const SongEvents> Events(const Bytes& file) {
  auto song = std::make_shared<SongEvents>();
  EXPECT_EQ(BuildSongEvents(file, *song), SongReadResult::kRead);
  return song;
}

// Packs a message with the status in the lowest byte: Channel(0x93, 60, 100) gives 0x643C93.
// Messages with a single data byte leave data2 at 0.
SongEvent Channel(std::uint32_t status, std::uint32_t data1, std::uint32_t data2 = 0) {
  return {0, 0, status | data1 << 8 | data2 << 16, SongEventKind::kChannel};
}

// One message and the sequencer event it must become. Channels count from 0, so status 0x93 is
// channel 3; `param` is 0 for programs, channel pressure and bends, which have neither note nor
// controller number.
struct ConversionCase {
  const char* name;
  SongEvent event;
  snd_seq_event_type_t type;
  int channel;
  int param;  // note or controller
  int value;  // velocity, value, program
};

class AlsaConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(AlsaConversion, ChannelMessagesBecomeSequencerEvents) {
  const ConversionCase& c = GetParam();
  SongEvents song;
  // Left uninitialised, so the conversion itself has to set each field checked below, including a
  // param of 0.
  snd_seq_event_t out;
  ASSERT_TRUE(ToAlsaEvent(song, c.event, out));
  EXPECT_EQ(out.type, c.type);
  // The event's data is a union: these three types carry their values in `note`, the others in the
  // table in `control`, so the type decides which member may be read.
  if (c.type == SND_SEQ_EVENT_NOTEON || c.type == SND_SEQ_EVENT_NOTEOFF ||
      c.type == SND_SEQ_EVENT_KEYPRESS) {
    EXPECT_EQ(out.data.note.channel, c.channel);
    EXPECT_EQ(out.data.note.note, c.param);
    EXPECT_EQ(out.data.note.velocity, c.value);
  } else {
    EXPECT_EQ(out.data.control.channel, c.channel);
    EXPECT_EQ(static_cast<int>(out.data.control.param), c.param);
    EXPECT_EQ(out.data.control.value, c.value);
  }
}

// A bend is 14 bits, low seven first, moved so that the centre is 0: data 0x00, 0x40 is 0x40 << 7
// = 8192, less 8192 gives 0; 0x7F, 0x7F is 16383 and gives 8191. A note-on with velocity 0 stays a
// note-on. The last argument names each case, so the names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, AlsaConversion,
    ::testing::Values(
        ConversionCase{"NoteOn", Channel(0x93, 60, 100), SND_SEQ_EVENT_NOTEON, 3, 60, 100},
        ConversionCase{"NoteOnZero", Channel(0x90, 61, 0), SND_SEQ_EVENT_NOTEON, 0, 61, 0},
        ConversionCase{"NoteOff", Channel(0x8F, 62, 64), SND_SEQ_EVENT_NOTEOFF, 15, 62, 64},
        ConversionCase{"KeyPressure", Channel(0xA1, 63, 5), SND_SEQ_EVENT_KEYPRESS, 1, 63, 5},
        ConversionCase{"Controller", Channel(0xB2, 7, 90), SND_SEQ_EVENT_CONTROLLER, 2, 7, 90},
        ConversionCase{"Program", Channel(0xC9, 25), SND_SEQ_EVENT_PGMCHANGE, 9, 0, 25},
        ConversionCase{"ChannelPressure", Channel(0xD4, 77), SND_SEQ_EVENT_CHANPRESS, 4, 0, 77},
        ConversionCase{"BendCentre", Channel(0xE5, 0x00, 0x40), SND_SEQ_EVENT_PITCHBEND, 5, 0, 0},
        ConversionCase{"BendDown", Channel(0xE5, 0x00, 0x00), SND_SEQ_EVENT_PITCHBEND, 5, 0, -8192},
        ConversionCase{"BendUp", Channel(0xE5, 0x7F, 0x7F), SND_SEQ_EVENT_PITCHBEND, 5, 0, 8191}),
    [](const auto& info) { return info.param.name; });

// The track is given the five bytes that follow F0, as a MIDI file stores them; the event must
// carry six, with F0 back in front.
TEST(AlsaConversion, SysexTravelsWhole) {
  const auto song = Events(Song(0, 480, {Track().Sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).End()}));
  snd_seq_event_t out;
  ASSERT_TRUE(ToAlsaEvent(*song, song->events[0], out));
  EXPECT_EQ(out.type, SND_SEQ_EVENT_SYSEX);
  ASSERT_EQ(out.data.ext.len, 6u);
  const auto* bytes = static_cast<const std::uint8_t*>(out.data.ext.ptr);
  EXPECT_EQ(Bytes(bytes, bytes + 6), (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
}

// Output and transport on a fake port, with both clocks in the test's hands. No pump runs by
// itself, so a test that moves `port_.now` or `wall_` sees no change at the port until it calls
// Feed.
class AlsaScheduling : public ::testing::Test {
 protected:
  // Copies of the stamped events of one type, in the order sent. Notes the port was told to drop
  // are gone from its record, so they are not counted here.
  std::vector<SentEvent> Scheduled(snd_seq_event_type_t type) const {
    std::vector<SentEvent> found;
    for (const SentEvent& sent : port_.events)
      if (!sent.Direct() && sent.event.type == type) found.push_back(sent);
    return found;
  }
  // Counts over all channels together, so 16 means one for each channel. The count runs on from
  // the last time `port_.events` was cleared; tests either clear it first or compare with an
  // earlier count.
  int DirectControllers(int control) const {
    return static_cast<int>(
        std::count_if(port_.events.begin(), port_.events.end(), [&](const SentEvent& s) {
          return s.Direct() && s.event.type == SND_SEQ_EVENT_CONTROLLER &&
                 static_cast<int>(s.event.data.control.param) == control;
        }));
  }
  // What the device's thread does at every turn.
  bool Feed() {
    // The tests expect true in the turn where a song ends or the queued one takes over, and false
    // in the turn after an end.
    return transport_.Pump(output_, AlsaOutput::kLookaheadMicros, AlsaOutput::kMessagesPerPump);
  }
  // Seeks even when starting from 0, so a second call begins the song anew, and pumps once so that
  // the first half second is already at the port on return.
  void Play(std::int64_t from_micros = 0) {
    transport_.Seek(from_micros);
    transport_.Play();
    Feed();
  }

  // The reset before each song and its pause have tests of their own (AlsaResetPause).
  AlsaScheduling() { output_.SetReset({ResetPolicy::kNone, 0}); }

  FakeSeqPort port_;
  std::int64_t wall_ = 1'000'000;  // the clock the pause after a reset is timed on
  // Must stay below `port_` and `wall_`: members are built in the order of declaration, and the
  // output is given both by reference.
  AlsaOutput output_{port_, [this] { return wall_; }};
  Transport transport_;
};

// At the default 0.5 s a quarter the notes at ticks 0, 480 and 960 lie at 0, 0.5 and 1 s; from
// tick 960 a quarter takes 1 s, which puts tick 1440 at 2 s.
TEST_F(AlsaScheduling, SongIsQueuedInRealTimeByItsOwnClock) {
  // Track 0 halves the tempo at tick 960; track 1 plays a note every 480 ticks.
  Track notes;
  for (int i = 0; i < 8; ++i) notes.NoteOn(i == 0 ? 0 : 480, 0, 60 + i);
  transport_.Load(Events(Song(1, 480, {Track().Tempo(960, 1'000'000).End(), notes.End()})));
  Play();
  EXPECT_TRUE(port_.running);
  // Within the first half second: the notes at 0 s and 0.5 s.
  auto notes_sent = Scheduled(SND_SEQ_EVENT_NOTEON);
  // The note at 0.5 s lies exactly on the edge of the look-ahead and is included.
  ASSERT_EQ(notes_sent.size(), 2u);
  EXPECT_EQ(notes_sent[1].event.queue, FakeSeqPort::kQueue);
  EXPECT_EQ(notes_sent[1].event.flags & SND_SEQ_TIME_STAMP_MASK, SND_SEQ_TIME_STAMP_REAL);
  EXPECT_EQ(notes_sent[1].event.time.time.tv_nsec, 500'000'000u);

  // The look-ahead now reaches 1.1 s, which adds the note at 1 s alone.
  port_.now = 600'000;
  Feed();
  // The note at tick 1440 lies at 2 s now that the tempo has halved: not yet.
  EXPECT_EQ(Scheduled(SND_SEQ_EVENT_NOTEON).size(), 3u);
  // Reaches 2.1 s, past the note at 2 s but short of the next one at 3 s.
  port_.now = 1'600'000;
  Feed();
  notes_sent = Scheduled(SND_SEQ_EVENT_NOTEON);
  ASSERT_EQ(notes_sent.size(), 4u);
  EXPECT_EQ(notes_sent[3].event.time.time.tv_sec, 2u);
  EXPECT_EQ(notes_sent[3].event.time.time.tv_nsec, 0u);
  // The tempo change is already worked into the stamps; a queue that runs in real time must not be
  // given it as well.
  EXPECT_TRUE(Scheduled(SND_SEQ_EVENT_TEMPO).empty());
}

// The port's queue runs in real time; the tempo scales the times the song's events are queued
// at, and a start inside the song is timed from there.
TEST_F(AlsaScheduling, AtATempoOfItsOwnTheSongIsQueuedAtThatRate) {
  Track notes;
  for (int i = 0; i < 8; ++i) notes.NoteOn(i == 0 ? 0 : 480, 0, 60 + i);  // one every 0.5 s
  transport_.Load(Events(Song(0, 480, {notes.End()})));
  // In percent: at 50 the song takes twice its time, so notes 0.5 s apart in the song are 1 s
  // apart on the queue.
  transport_.SetTempo(50);
  Play(1'000'000);
  auto notes_sent = Scheduled(SND_SEQ_EVENT_NOTEON);
  // Within the look-ahead of half a second: the note at 1 s, at once; the next lies 1 s later.
  ASSERT_EQ(notes_sent.size(), 1u);
  EXPECT_EQ(notes_sent[0].event.time.time.tv_sec, 0u);
  EXPECT_EQ(notes_sent[0].event.time.time.tv_nsec, 0u);
  // The look-ahead ends at 1.1 s on the queue. Note 63 lies at 1.5 s in the song, 0.5 s past the
  // start, and so at 1 s on the queue.
  port_.now = 600'000;
  Feed();
  notes_sent = Scheduled(SND_SEQ_EVENT_NOTEON);
  ASSERT_EQ(notes_sent.size(), 2u);
  EXPECT_EQ(notes_sent[1].event.time.time.tv_sec, 1u);
  EXPECT_EQ(notes_sent[1].event.data.note.note, 63);
  // 1'000'000 from the start plus half of the 600'000 that passed on the port.
  EXPECT_EQ(transport_.PositionMicros(), 1'300'000);  // the song's own clock
}

TEST_F(AlsaScheduling, FormatTwoIsQueuedInRealTime) {
  transport_.Load(Events(Song(
      2, 480,
      {Track().Tempo(0, 250'000).NoteOn(480, 0, 60).End(), Track().NoteOn(480, 1, 60).End()})));
  Play();
  const auto notes = Scheduled(SND_SEQ_EVENT_NOTEON);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].event.flags & SND_SEQ_TIME_STAMP_MASK, SND_SEQ_TIME_STAMP_REAL);
  EXPECT_EQ(notes[0].event.time.time.tv_nsec, 250'000'000u);
  EXPECT_EQ(notes[1].event.time.time.tv_nsec, 500'000'000u);
}

// Deltas add up: the controller is at tick 480 (0.5 s) and the second note at 1440 (1.5 s).
// Starting at 1 s, the program and controller before it must be sent directly, in the song's
// order, and the note is stamped 1.5 - 1 = 0.5 s.
TEST_F(AlsaScheduling, StartInsideTheSongSendsItsSettingsAtOnceAndTimesTheRestFromThere) {
  transport_.Load(Events(Song(0, 480,
                              {Track()
                                   .Program(0, 0, 24)
                                   .NoteOn(0, 0, 60)
                                   .Event(480, {0xB0, 7, 80})
                                   .NoteOn(960, 0, 64)
                                   .End()})));
  // Lets the messages caused by loading go out first, so that clearing the record leaves just what
  // the start sends.
  Feed();
  port_.events.clear();
  Play(1'000'000);
  std::vector<int> direct_types;
  // Other direct messages may accompany a start, so only the two settings from the song are picked
  // out.
  for (const SentEvent& sent : port_.events) {
    if (sent.Direct() &&
        (sent.event.type == SND_SEQ_EVENT_PGMCHANGE ||
         (sent.event.type == SND_SEQ_EVENT_CONTROLLER && sent.event.data.control.param == 7)))
      direct_types.push_back(sent.event.type);
  }
  EXPECT_EQ(direct_types, (std::vector<int>{SND_SEQ_EVENT_PGMCHANGE, SND_SEQ_EVENT_CONTROLLER}));
  const auto notes = Scheduled(SND_SEQ_EVENT_NOTEON);
  ASSERT_EQ(notes.size(), 1u);  // the note at 0 s is not replayed
  EXPECT_EQ(notes[0].event.time.time.tv_sec, 0u);
  EXPECT_EQ(notes[0].event.time.time.tv_nsec, 500'000'000u);
  port_.now = 250'000;
  Feed();
  EXPECT_EQ(transport_.PositionMicros(), 1'250'000);
}

// All twenty notes share tick 0, so the output runs full in the middle of a tick and has to resume
// at the exact event that was refused, not at the tick.
TEST_F(AlsaScheduling, FullOutputLosesNothingAndRepeatsNothing) {
  Track notes;
  for (int i = 0; i < 20; ++i) notes.NoteOn(0, 0, 40 + i);
  transport_.Load(Events(Song(0, 480, {notes.End(480)})));
  Feed();
  // The port takes five more events, then refuses; -1 lifts the limit. Other messages may use up
  // some of that room, hence at most five notes below.
  port_.room = 5;
  Play();
  EXPECT_LE(Scheduled(SND_SEQ_EVENT_NOTEON).size(), 5u);
  port_.room = -1;
  Feed();
  const auto sent = Scheduled(SND_SEQ_EVENT_NOTEON);
  ASSERT_EQ(sent.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(sent[i].event.data.note.note, 40 + i);
}

TEST_F(AlsaScheduling, StopDropsTheQueueAndReleasesWhatSounds) {
  transport_.Load(Events(Song(0, 480, {Track().NoteOn(0, 2, 60).NoteOn(0, 5, 70).End(4800)})));
  Play();
  // From here on the record holds only what the stop causes, which the check for direct events in
  // the loop relies on.
  port_.events.clear();
  port_.now = 100'000;
  transport_.Stop();
  Feed();
  EXPECT_FALSE(port_.running);
  EXPECT_EQ(port_.drops, 1);
  std::vector<std::pair<int, int>> released;
  for (const SentEvent& sent : port_.events) {
    // A release stamped for the queue would not sound once the queue has stopped, so each one must
    // be direct.
    EXPECT_TRUE(sent.Direct());
    if (sent.event.type == SND_SEQ_EVENT_NOTEOFF)
      released.emplace_back(sent.event.data.note.channel, sent.event.data.note.note);
  }
  EXPECT_EQ(released, (std::vector<std::pair<int, int>>{{2, 60}, {5, 70}}));
  // All notes off and the sustain pedal, once on each channel: a pedal still held would keep
  // released notes sounding.
  EXPECT_EQ(DirectControllers(123), 16);
  EXPECT_EQ(DirectControllers(64), 16);
  EXPECT_EQ(transport_.State(), TransportState::kStopped);
}

TEST_F(AlsaScheduling, ChannelTakenOutLosesItsQueuedNotesAndIsReleasedAtOnce) {
  // Drums on channel 9 every quarter of a second; the first half second is queued at the start.
  Track drums;
  // One hit every 240 ticks, 0.25 s: those at 0, 0.25 and 0.5 s fall within the first look-ahead.
  for (int i = 0; i < 8; ++i) drums.NoteOn(0, 9, 36).NoteOff(240, 9, 36);
  transport_.Load(Events(Song(0, 480, {Track().NoteOn(0, 0, 60).End(1920), drums.End()})));
  Play();
  ASSERT_EQ(Scheduled(SND_SEQ_EVENT_NOTEON).size(), 4u);  // the bass and three drum hits
  port_.now = 100'000;
  // Taken beforehand because the start may have sent this controller already; only the increase
  // belongs to the mute.
  const int sound_offs = DirectControllers(120);
  // Clears bit 9, the drums' channel, and leaves the other fifteen set.
  transport_.SetAudibleChannels(kAllChannels & ~(1 << 9));
  Feed();
  EXPECT_EQ(port_.dropped_note_channels, std::vector<int>{9});
  EXPECT_TRUE(port_.running);  // the other channels play on
  const auto notes = Scheduled(SND_SEQ_EVENT_NOTEON);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].event.data.note.channel, 0);
  const auto released = std::find_if(port_.events.begin(), port_.events.end(), [](const auto& s) {
    return s.Direct() && s.event.type == SND_SEQ_EVENT_NOTEOFF && s.event.data.note.channel == 9;
  });
  EXPECT_NE(released, port_.events.end());
  EXPECT_EQ(DirectControllers(120), sound_offs + 1);  // on that channel alone
  // The look-ahead now reaches 1.5 s, where the drums would have had further hits.
  port_.now = 1'000'000;
  Feed();
  EXPECT_EQ(Scheduled(SND_SEQ_EVENT_NOTEON).size(), 1u);  // and no drum is queued anew
}

TEST_F(AlsaScheduling, SongEndsOnceItsLastTickHasPlayed) {
  transport_.Load(Events(Song(0, 480, {Track().NoteOn(0, 0, 60).End(480)})));
  Play();
  // One microsecond before the end of tick 480, which lies at 0.5 s. The end is reported in the
  // turn that reaches it and not again in the next.
  port_.now = 499'999;
  EXPECT_FALSE(Feed());
  port_.now = 500'000;
  EXPECT_TRUE(Feed());
  EXPECT_EQ(transport_.State(), TransportState::kEnded);
  EXPECT_FALSE(Feed());
  EXPECT_EQ(transport_.PositionMicros(), 500'000);
  EXPECT_FALSE(port_.running);
  // The hanging note is released.
  const auto released = std::find_if(port_.events.begin(), port_.events.end(), [](const auto& s) {
    return s.Direct() && s.event.type == SND_SEQ_EVENT_NOTEOFF && s.event.data.note.note == 60;
  });
  EXPECT_NE(released, port_.events.end());
}

// A load followed by one pump is enough to send controller 121, reset all controllers, on each
// channel; the queue must stay stopped until the song is played.
TEST_F(AlsaScheduling, LoadResetsTheControllersOfEveryChannel) {
  transport_.Load(Events(testing::OneNoteSong(480)));
  Feed();
  EXPECT_EQ(DirectControllers(121), 16);
  EXPECT_FALSE(port_.running);
}

TEST_F(AlsaScheduling, PlayGivenBeforeThePortOpensStartsWhenItDoes) {
  // Until the port is open the device's thread has no output to pump.
  transport_.Load(Events(testing::OneNoteSong(480)));
  // The transport's own Play, since the fixture's would also pump and so hide the wait for the
  // port.
  transport_.Play();
  EXPECT_EQ(transport_.PositionMicros(), 0);
  EXPECT_FALSE(port_.running);
  Feed();
  EXPECT_TRUE(port_.running);
  EXPECT_EQ(Scheduled(SND_SEQ_EVENT_NOTEON).size(), 1u);
}

// The level is 14 bits, low seven first: 0.5 of 16383 is sent as 8192, bytes 0x00 0x40, and
// anything above 1 is held at 0x7F 0x7F.
TEST_F(AlsaScheduling, VolumeIsTheUniversalMasterVolume) {
  transport_.SetVolume(0.5);
  Feed();
  ASSERT_FALSE(port_.events.empty());
  EXPECT_TRUE(port_.events.back().Direct());
  EXPECT_EQ(port_.events.back().sysex, (Bytes{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7}));
  transport_.SetVolume(2.0);  // a module plays no louder than its full level
  Feed();
  EXPECT_EQ(port_.events.back().sysex, (Bytes{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7}));
}

// The sysex the output sent at once, in order.
std::vector<Bytes> DirectSysex(const FakeSeqPort& port) {
  std::vector<Bytes> found;
  for (const SentEvent& sent : port.events)
    if (sent.Direct() && sent.event.type == SND_SEQ_EVENT_SYSEX) found.push_back(sent.sysex);
  return found;
}

// Copies into a vector, because std::span has no operator== with which to compare it to what was
// sent.
Bytes Message(std::span<const std::uint8_t> bytes) {
  return Bytes(bytes.begin(), bytes.end());
}

// The third byte is the device number, 0x11 = 17. The checksum 0x41 covers only address and data:
// 0x40 + 0x00 + 0x7F + 0x00 = 0xBF, whose low seven bits are 0x3F, and 0x80 - 0x3F = 0x41.
const Bytes kGsResetDevice17 = {0xF0, 0x41, 0x11, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
const Bytes kXgOn = Message(midi::kXgSystemOn);
const Bytes kGmOn = Message(midi::kGmSystemOn);
const Bytes kGsReset = Message(midi::kGsReset);

// Works on a copy of the track, so the caller has to assign the result. The message must not be
// empty, as its first byte is skipped.
Track WithSysex(Track track, std::uint32_t delta, const Bytes& message) {
  return track.Sysex(delta, Bytes(message.begin() + 1, message.end()));  // without its F0
}

// The ticks in `song_sysex` are absolute and must ascend to at most 480: the test subtracts them
// unsigned to get deltas, and a smaller one would wrap round. An empty `sent` means that no reset
// may go out.
struct ResetCase {
  const char* name;
  ResetPolicy policy;
  std::vector<std::pair<std::uint32_t, Bytes>> song_sysex;  // at their ticks, before a note at 480
  bool late_note;                                           // a note at 0 too, before every reset
  std::optional<Bytes> sent;
};

class AlsaReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(AlsaReset, EachPolicySendsItsResetBeforeTheSong) {
  const ResetCase& c = GetParam();
  Track track;
  if (c.late_note) track.NoteOn(0, 0, 50);
  std::uint32_t at = 0;
  for (const auto& [tick, message] : c.song_sysex) {
    // Turns absolute ticks into deltas: resets at 0 and 5 become deltas 0 and 5, and the note
    // follows 475 later, at tick 480.
    track = WithSysex(track, tick - at, message);
    at = tick;
  }
  track.NoteOn(480 - at, 0, 60);
  FakeSeqPort port;
  // The clock can stand still because the pause is 0.
  AlsaOutput output(port, [] { return std::int64_t{0}; });
  output.SetReset({c.policy, 0});
  Transport transport;
  transport.Load(Events(Song(0, 480, {track.End()})));
  // Pumped without Play: the reset must go out on loading, before the song is started.
  transport.Pump(output, AlsaOutput::kLookaheadMicros, AlsaOutput::kMessagesPerPump);
  const std::vector<Bytes> sent = DirectSysex(port);
  if (!c.sent) {
    EXPECT_TRUE(sent.empty());
    return;
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], *c.sent);
  // After the controllers' reset, which a module reset would undo otherwise anyway.
  ASSERT_FALSE(port.events.empty());
  EXPECT_EQ(port.events.back().event.type, SND_SEQ_EVENT_SYSEX);
}

// With kAuto the last reset before the first note wins: GM at 0 and XG at 5 before a note at 480
// give XG. If none comes before it, a later one is taken, and a song with none at all gets GM. The
// fixed policies ignore what the song contains.
INSTANTIATE_TEST_SUITE_P(
    Table, AlsaReset,
    ::testing::Values(
        ResetCase{"AutoGsSongSendsItsOwnBytes",
                  ResetPolicy::kAuto,
                  {{0, kGsResetDevice17}},
                  false,
                  kGsResetDevice17},
        ResetCase{"AutoXgSong", ResetPolicy::kAuto, {{10, kXgOn}}, false, kXgOn},
        ResetCase{"AutoGmSong", ResetPolicy::kAuto, {{0, kGmOn}}, false, kGmOn},
        ResetCase{"AutoSongWithoutResetGetsGm", ResetPolicy::kAuto, {}, false, kGmOn},
        ResetCase{"AutoTakesTheLastResetBeforeTheFirstNote",
                  ResetPolicy::kAuto,
                  {{0, kGmOn}, {5, kXgOn}},
                  false,
                  kXgOn},
        ResetCase{"AutoTakesALateResetWhenNoneComesFirst",
                  ResetPolicy::kAuto,
                  {{100, kGsResetDevice17}},
                  true,
                  kGsResetDevice17},
        ResetCase{"GmOverAGsSong", ResetPolicy::kGm, {{0, kGsResetDevice17}}, false, kGmOn},
        ResetCase{"GsOverAnXgSong", ResetPolicy::kGs, {{0, kXgOn}}, false, kGsReset},
        ResetCase{"XgOverAGsSong", ResetPolicy::kXg, {{0, kGsResetDevice17}}, false, kXgOn},
        ResetCase{
            "NoneSendsNothing", ResetPolicy::kNone, {{0, kGsResetDevice17}}, false, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// What the module is given before each song and how long it then has, on a clock of the test's.
class AlsaResetPause : public AlsaScheduling {
 protected:
  // Runs after the base constructor and so replaces its kNone. The pause is in milliseconds, while
  // `wall_` counts microseconds: 200 ends after 200'000.
  AlsaResetPause() { output_.SetReset({ResetPolicy::kGs, 200}); }
  // Counts from the first GS reset, leaving out the reset itself. If none was sent, the
  // subtraction wraps to the largest size_t, which matches no expected count.
  std::size_t EventsAfterReset() const {
    const auto reset = std::find_if(port_.events.begin(), port_.events.end(), [](const auto& s) {
      return s.event.type == SND_SEQ_EVENT_SYSEX && s.sysex == kGsReset;
    });
    return static_cast<std::size_t>(port_.events.end() - reset) - 1;
  }
};

TEST_F(AlsaResetPause, TheSongsFirstMessagesAndItsClockWaitForThePauseAfterTheReset) {
  transport_.SetVolume(0.5);
  transport_.Load(Events(Song(0, 480, {Track().Program(0, 0, 24).NoteOn(0, 0, 60).End(480)})));
  transport_.Play();
  Feed();
  ASSERT_EQ(DirectSysex(port_).size(), 1u);  // the reset; the level waits too
  EXPECT_EQ(EventsAfterReset(), 0u);
  EXPECT_FALSE(port_.running);
  // One millisecond short of the pause; the 1'000 added further down ends it exactly. The port's
  // clock is not moved, so the wait depends on `wall_` alone.
  wall_ += 199'000;
  Feed();
  EXPECT_EQ(EventsAfterReset(), 0u);
  EXPECT_EQ(transport_.PositionMicros(), 0);
  wall_ += 1'000;
  Feed();
  EXPECT_TRUE(port_.running);
  // The level the reset undid comes back, then the song from its start on a fresh queue.
  const std::vector<Bytes> sysex = DirectSysex(port_);
  ASSERT_EQ(sysex.size(), 2u);
  EXPECT_EQ(sysex[1], (Bytes{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7}));
  const auto notes = Scheduled(SND_SEQ_EVENT_NOTEON);
  ASSERT_EQ(notes.size(), 1u);
  // Stamped 0, not 0.2 s: the pause comes before the song's time instead of being part of it.
  EXPECT_EQ(notes[0].event.time.time.tv_sec, 0u);
  EXPECT_EQ(notes[0].event.time.time.tv_nsec, 0u);
}

// The reset belongs to the load. The one sent in the first turn stays the only one through a start
// at 1 s, a stop and a restart from 0.
TEST_F(AlsaResetPause, SeekingAndPlayingAgainSendNoFurtherReset) {
  transport_.Load(Events(testing::OneNoteSong(480 * 8)));
  Feed();
  wall_ += 200'000;
  Play(1'000'000);
  transport_.Stop();
  Feed();
  Play();
  EXPECT_EQ(DirectSysex(port_).size(), 1u);
  EXPECT_TRUE(port_.running);
}

TEST_F(AlsaResetPause, ASongThatFollowsGetsItsResetAndItsPauseToo) {
  transport_.Load(Events(Song(0, 480, {Track().NoteOn(0, 0, 60).End(480)})));
  transport_.Queue(Events(Song(0, 480, {Track().NoteOn(0, 1, 62).End(480)})));
  Feed();
  // Lets the first song's pause run out before Play, so its note is queued at once.
  wall_ += 200'000;
  Play();
  port_.now = 500'000;
  EXPECT_TRUE(Feed());  // followed on
  EXPECT_EQ(transport_.Advances(), 1u);
  EXPECT_EQ(DirectSysex(port_).size(), 2u);
  const auto waiting = Scheduled(SND_SEQ_EVENT_NOTEON);
  ASSERT_EQ(waiting.size(), 1u);  // the first song's alone
  // Ends the second song's pause. Its note is then stamped 0 because the queue's time starts
  // afresh, and no further Play is needed.
  wall_ += 200'000;
  Feed();
  const auto notes = Scheduled(SND_SEQ_EVENT_NOTEON);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1].event.data.note.channel, 1);
  EXPECT_EQ(notes[1].event.time.time.tv_nsec, 0u);
  EXPECT_EQ(transport_.State(), TransportState::kPlaying);
}

TEST_F(AlsaScheduling, PanicEndsWhatHangsOnEveryChannelAndTheSongPlaysOn) {
  Track notes;
  for (int i = 0; i < 8; ++i) notes.NoteOn(i == 0 ? 0 : 240, 0, 60 + i);
  transport_.Load(Events(Song(0, 480, {notes.End()})));
  Play();
  // Notes come every 0.25 s, so those at 0, 0.25 and 0.5 s are queued by now.
  const std::size_t queued = Scheduled(SND_SEQ_EVENT_NOTEON).size();
  std::map<int, int> before;
  // All sound off, reset all controllers and all notes off. Loading and starting may have sent
  // some already, so the panic is measured by the increase.
  for (int control : {120, 121, 123}) before[control] = DirectControllers(control);
  transport_.Panic();
  port_.now = 100'000;
  Feed();
  for (int control : {120, 121, 123})
    EXPECT_EQ(DirectControllers(control), before[control] + 16) << control;
  EXPECT_TRUE(port_.running);
  // Unlike a stop, a panic leaves the queue as it is, and the notes already stamped still play.
  EXPECT_EQ(port_.drops, 0);
  EXPECT_EQ(transport_.State(), TransportState::kPlaying);
  port_.now = 600'000;
  Feed();
  EXPECT_GT(Scheduled(SND_SEQ_EVENT_NOTEON).size(), queued);
}

TEST_F(AlsaScheduling, PanicWhileStoppedLeavesTheSongStopped) {
  transport_.Load(Events(testing::OneNoteSong(480)));
  Feed();
  // Loading sends controller 121 on all channels too; without clearing, the counts below would
  // include those.
  port_.events.clear();
  transport_.Panic();
  Feed();
  for (int control : {120, 121, 123}) EXPECT_EQ(DirectControllers(control), 16) << control;
  EXPECT_EQ(transport_.State(), TransportState::kStopped);
  EXPECT_FALSE(port_.running);
}

}  // namespace
}  // namespace tessivo
