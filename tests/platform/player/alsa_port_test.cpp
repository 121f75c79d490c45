// The port's answers to what the sequencer says, on a sequencer in memory.
#include "alsa_port.h"
#include "transport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "fake_alsa_sequencer.h"
#include "midi_fixture.h"

namespace tessivo {
namespace {

using testing::Bytes;
using testing::Sequencer;
using testing::Track;

// The sequencer in memory is one object shared by the tests: they script its answers before a call
// and read what it recorded afterwards. It is wiped for each test, so that a refusal scripted by
// one cannot reach the next.
class AlsaPortAnswers : public ::testing::Test {
 protected:
  // Runs after node_ and port_ are built, since members are initialised before the constructor's
  // body, so whatever building the port left in the sequencer is wiped too.
  AlsaPortAnswers() { Sequencer() = {}; }
  ~AlsaPortAnswers() override { std::remove(node_.c_str()); }

  // The port's sequencer device file: present, so the port goes on to the sequencer.
  static std::string MakeNode() {
    // mkstemp writes the unique name over the six X's in place, which is why it gets the string's
    // own writable buffer.
    std::string path = "/tmp/tessivo-seq-XXXXXX";
    const int descriptor = ::mkstemp(path.data());
    EXPECT_GE(descriptor, 0);
    ::close(descriptor);
    return path;
  }

  bool Sent(snd_seq_event_type_t type) const {
    for (const snd_seq_event_t& event : Sequencer().events) {
      if (event.type == type) return true;
    }
    return false;
  }

  // Must stay above port_: members are initialised in the order they are declared, and the port is
  // given this path.
  std::string node_ = MakeNode();
  AlsaSeqPort port_{node_};
};

struct Refusal {
  const char* function;
  int answer;
  const char* said;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; without
// it a failing case would be shown as raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.function << " answering " << refusal.answer;
}

class AlsaPortRefused : public AlsaPortAnswers, public ::testing::WithParamInterface<Refusal> {};

TEST_P(AlsaPortRefused, OpenSaysWhyTheSequencerRefused) {
  // ALSA calls answer errors as negative errno values, and the port must turn the number into the
  // system's words for it: -EBUSY becomes "Device or resource busy".
  Sequencer().answers[GetParam().function] = {GetParam().answer};
  // The Open after the << runs only when the check has failed, to show the text that was given
  // instead.
  EXPECT_NE(port_.Open("128:0").find(GetParam().said), std::string::npos) << port_.Open("128:0");
}

// The name generator uses the function as the test's name, so each function may stand in the table
// once.
INSTANTIATE_TEST_SUITE_P(
    Table, AlsaPortRefused,
    ::testing::Values(
        Refusal{"snd_seq_open", -ENOENT, "cannot be opened (No such file or directory)."},
        Refusal{"snd_seq_set_client_name", -ENOMEM, "cannot be opened (Cannot allocate memory)."},
        Refusal{"snd_seq_create_simple_port", -EPERM,
                "gives no port to play on (Operation not permitted)."},
        Refusal{"snd_seq_alloc_named_queue", -EBUSY,
                "gives no queue to play on (Device or resource busy)."},
        Refusal{"snd_seq_connect_to", -EPERM,
                "\"128:0\" cannot be reached (Operation not permitted)."}),
    [](const auto& info) { return std::string(info.param.function); });

// An -EINVAL for one event concerns that event alone: the port must go on to the notes and report
// no failure, unlike the -ENODEV of the AlsaPortLost cases.
TEST_F(AlsaPortAnswers, ASysexTooLargeForTheSequencerIsDroppedAndTheSongGoesOn) {
  ASSERT_EQ(port_.Open("128:0"), "");
  Sequencer().on_output = [](const snd_seq_event_t& event) {
    return event.type == SND_SEQ_EVENT_SYSEX ? -EINVAL : 0;
  };
  // 0x10 is below 0x80 and so a valid data byte; with the closing 0xF7 the message has 20,001
  // bytes.
  Bytes dump(20'000, 0x10);
  dump.push_back(0xF7);
  auto song = std::make_shared<SongEvents>();
  ASSERT_EQ(BuildSongEvents(
                testing::Song(0, 480,
                              {Track().Sysex(0, dump).NoteOn(0, 0, 60).NoteOff(480, 0, 60).End()}),
                *song),
            SongReadResult::kRead);
  AlsaOutput output(port_);
  output.SetReset({ResetPolicy::kNone, 0});  // the song's notes in the same pump
  Transport transport;
  transport.Load(song);
  transport.Play();
  // A single pump has to carry both notes: the note off lies 480 ticks in, one beat or half a
  // second at MIDI's default tempo, so the lookahead must reach that far.
  transport.Pump(output, AlsaOutput::kLookaheadMicros, AlsaOutput::kMessagesPerPump);
  EXPECT_TRUE(Sent(SND_SEQ_EVENT_NOTEON));
  EXPECT_TRUE(Sent(SND_SEQ_EVENT_NOTEOFF));
  EXPECT_EQ(port_.Failure(), "");
}

TEST_F(AlsaPortAnswers, AQueueStartTurnedAwayByAFullOutputIsGivenAgain) {
  ASSERT_EQ(port_.Open("128:0"), "");
  // The stop that resets the queue goes through; the start finds the output full once.
  Sequencer().answers["snd_seq_control_queue"] = {0, -EAGAIN};
  port_.ResetQueue(480, 500'000);
  port_.StartQueue();
  // The whole list is compared, so a start that is never given again fails here, and so does one
  // recorded twice.
  EXPECT_EQ(Sequencer().controls, (std::vector<int>{SND_SEQ_EVENT_STOP, SND_SEQ_EVENT_START}));
  EXPECT_EQ(port_.Failure(), "");
}

TEST_F(AlsaPortAnswers, AFullOutputIsNoFailure) {
  ASSERT_EQ(port_.Open("128:0"), "");
  Sequencer().answers["snd_seq_drain_output"] = {-EAGAIN};
  // Output must answer false here, which asks the caller to keep the event and offer it again.
  // True would count it as dealt with and the note would be lost.
  Sequencer().on_output = [](const snd_seq_event_t&) { return -EAGAIN; };
  port_.Drain();
  snd_seq_event_t event;
  snd_seq_ev_clear(&event);
  snd_seq_ev_set_noteon(&event, 0, 60, 100);
  EXPECT_FALSE(port_.Output(event));  // the scheduler sends it again at its next feed
  EXPECT_EQ(port_.Failure(), "");
}

struct Loss {
  const char* function;
  const char* said;
};

void PrintTo(const Loss& loss, std::ostream* out) {
  *out << loss.function;
}

class AlsaPortLost : public AlsaPortAnswers, public ::testing::WithParamInterface<Loss> {};

// Every call the port makes while a song plays, with one of them finding the sequencer gone.
TEST_P(AlsaPortLost, ASequencerThatStopsWorkingSaysSoAndWhatToDo) {
  // A std::string, so that the lambda below holds its own copy and the == there compares text and
  // not pointers.
  const std::string failing = GetParam().function;
  ASSERT_EQ(port_.Open("128:0"), "");
  // The position is told once while the sequencer still works, so that the port has 1.5 seconds to
  // fall back on when the status call fails.
  Sequencer().queue_micros = 1'500'000;
  ASSERT_EQ(port_.QueueMicros(), 1'500'000);
  Sequencer().answers[failing] = {-ENODEV};
  // Events are answered here by on_output, so the case for snd_seq_event_output needs its failure
  // here; in the other cases events go through.
  Sequencer().on_output = [failing](const snd_seq_event_t&) {
    return failing == "snd_seq_event_output" ? -ENODEV : 0;
  };
  snd_seq_event_t event;
  snd_seq_ev_clear(&event);
  snd_seq_ev_set_noteon(&event, 0, 60, 100);
  // Not sent, and not to be sent again: the events after it must not wait for it.
  EXPECT_TRUE(port_.Output(event));
  port_.Drain();
  port_.ResetQueue(480, 500'000);
  port_.StartQueue();
  port_.DropOutput();
  // A position the queue cannot tell is the last one it told, not the song's start.
  EXPECT_EQ(port_.QueueMicros(), 1'500'000);
  // The sentence is put together from the case: "stopped " and "taking the song's tempo" and " (No
  // such device)." for snd_seq_set_queue_tempo.
  EXPECT_NE(port_.Failure().find(std::string("stopped ") + GetParam().said + " (No such device)."),
            std::string::npos)
      << port_.Failure();
  EXPECT_NE(port_.Failure().find("choose another port"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlsaPortLost,
    ::testing::Values(Loss{"snd_seq_event_output", "taking the song's events"},
                      Loss{"snd_seq_drain_output", "taking the song's events"},
                      Loss{"snd_seq_control_queue", "stopping the song"},
                      Loss{"snd_seq_set_queue_tempo", "taking the song's tempo"},
                      Loss{"snd_seq_drop_output", "dropping the song's events"},
                      Loss{"snd_seq_remove_events", "dropping the song's events"},
                      Loss{"snd_seq_get_queue_status", "telling the song's position"}),
    [](const auto& info) { return std::string(info.param.function); });

}  // namespace
}  // namespace tessivo
