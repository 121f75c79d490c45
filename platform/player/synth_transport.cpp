/*
 * Drives a FluidSynth synth from the audio side, with the number of rendered frames as the song's
 * clock. Commands never touch the synth: they change the shared state under the mutex and raise
 * its generation. Render takes a copy of that state, acts on it in the order reset, release,
 * chase, then sends due events and renders block by block. Reset, silence and chase are requests
 * that a single render takes and clears.
 */
#include "synth_transport.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tessivo {
namespace {

constexpr int kBlockFrames = 64;  // the synth's own block; events fall on its edges
constexpr int kChannels = 16;
constexpr int kSustain = 64;
constexpr int kSostenuto = 66;

// The GS "mode set" message, addressed to device 16 as the synth is set up: it selects GS bank
// selection and resets the synth, undoing an XG or GM mode a song left behind.
constexpr std::array<char, 9> kGsModeSet = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};

bool IsNote(const SongEvent& event) {
  const int high = event.Status() >> 4;
  return event.kind == SongEventKind::kChannel && (high == 0x8 || high == 0x9);
}

// Both pedals go up first, because a held pedal would keep notes sounding past their note-offs.
// The notes then fade through their release instead of being cut.
void ReleaseNotes(fluid_synth_t* synth) {
  for (int channel = 0; channel < kChannels; ++channel) {
    fluid_synth_cc(synth, channel, kSustain, 0);
    fluid_synth_cc(synth, channel, kSostenuto, 0);
  }
  fluid_synth_all_notes_off(synth, -1);
}

}  // namespace

// Cuts all sound at once, tails included, before the mode message; the plain system reset is the
// fallback when the synth does not accept that message.
void ResetSynth(fluid_synth_t* synth) {
  fluid_synth_all_sounds_off(synth, -1);
  if (fluid_synth_sysex(synth, kGsModeSet.data(), kGsModeSet.size(), nullptr, nullptr, nullptr,
                        0) != FLUID_OK) {
    fluid_synth_system_reset(synth);
  }
}

void SendToSynth(fluid_synth_t* synth, const SongEvents& song, const SongEvent& event) {
  if (event.kind == SongEventKind::kSysex) {
    const auto message = song.Sysex(event);
    // The synth takes the message without its F0 and F7.
    if (message.size() > 2) {
      // An 11-byte message hands over its 9 inner bytes; one with nothing between its first and
      // last byte is skipped.
      fluid_synth_sysex(synth, reinterpret_cast<const char*>(message.data() + 1),
                        static_cast<int>(message.size() - 2), nullptr, nullptr, nullptr, 0);
    }
    return;
  }
  if (event.kind != SongEventKind::kChannel) return;
  const int channel = event.Status() & 0x0F;
  const int data1 = event.Data1();
  const int data2 = event.Data2();
  switch (event.Status() >> 4) {
    case 0x8:
      fluid_synth_noteoff(synth, channel, data1);
      break;
    case 0x9:
      // A note-on with velocity 0 is a note-off in MIDI.
      if (data2 == 0) {
        fluid_synth_noteoff(synth, channel, data1);
      } else {
        fluid_synth_noteon(synth, channel, data1, data2);
      }
      break;
    case 0xA:
      fluid_synth_key_pressure(synth, channel, data1, data2);
      break;
    case 0xB:
      fluid_synth_cc(synth, channel, data1, data2);
      break;
    case 0xC:
      fluid_synth_program_change(synth, channel, data1);
      break;
    case 0xD:
      fluid_synth_channel_pressure(synth, channel, data1);
      break;
    case 0xE:
      // The low seven bits come first: data bytes 0 and 64 give 8192, the centre position.
      fluid_synth_pitch_bend(synth, channel, data1 | data2 << 7);
      break;
    default:
      break;
  }
}

void SynthTransport::Load(std::shared_ptr<const SongEvents> song) {
  std::lock_guard lock(mutex_);
  shared_.song = std::move(song);
  shared_.cursor = 0;
  shared_.start_micros = 0;
  shared_.frames = 0;
  shared_.playing = false;
  // The synth is left alone here; the next render sees the flag and resets it before any event of
  // the new song.
  shared_.reset = true;
  ++shared_.generation;
  elapsed_ = 0;
  finished_ = false;
}

void SynthTransport::Play(std::int64_t from_micros) {
  std::lock_guard lock(mutex_);
  if (!shared_.song) return;
  shared_.start_micros = std::clamp<std::int64_t>(from_micros, 0, shared_.song->length_micros);
  // Back to the first event even for a start inside the song, since the chase walks from there up
  // to start_micros.
  shared_.cursor = 0;
  shared_.frames = 0;
  shared_.playing = true;
  shared_.chase = true;
  ++shared_.generation;
  elapsed_ = shared_.start_micros;
  finished_ = false;
}

void SynthTransport::Stop() {
  std::lock_guard lock(mutex_);
  shared_.playing = false;
  shared_.silence = true;
  ++shared_.generation;
}

void SynthTransport::Unload() {
  std::lock_guard lock(mutex_);
  shared_.song.reset();
  shared_.playing = false;
  shared_.silence = true;
  ++shared_.generation;
  elapsed_ = 0;
  finished_ = false;
}

std::int64_t SynthTransport::SongTime(const Shared& state) const {
  // Computed from the total count, so rounding does not add up from block to block: 64 frames at
  // 44100 Hz are 1451 microseconds.
  return state.start_micros + state.frames * 1'000'000 / sample_rate_;
}

bool SynthTransport::Render(fluid_synth_t* synth, std::span<float> left, std::span<float> right) {
  Shared state;
  {
    std::lock_guard lock(mutex_);
    // The copy shares ownership of the song, so an Unload during this render cannot free the
    // events in use.
    state = shared_;
    shared_.reset = shared_.silence = shared_.chase = false;
  }
  if (state.reset) ResetSynth(synth);
  if (state.silence) ReleaseNotes(synth);

  const SongEvents* song = state.song.get();
  if (state.playing && state.chase) {
    // Starting inside the song: programs, controllers and sysex before that point, no notes.
    auto& events = song->events;
    // Events exactly at start_micros stay for the block loop, whose first time is start_micros, so
    // notes there do sound.
    while (state.cursor < events.size() && events[state.cursor].micros < state.start_micros) {
      if (!IsNote(events[state.cursor])) SendToSynth(synth, *song, events[state.cursor]);
      ++state.cursor;
    }
  }

  bool ended = false;
  // fluid_synth_process adds to what the buffers hold, so they must start at zero.
  std::fill(left.begin(), left.end(), 0.0f);
  std::fill(right.begin(), right.end(), 0.0f);
  // The last block may be short: 100 frames are rendered as 64 and 36. Rendering goes on after the
  // song's end, so tails are heard.
  for (std::size_t done = 0; done < left.size(); done += kBlockFrames) {
    const int frames = static_cast<int>(std::min<std::size_t>(kBlockFrames, left.size() - done));
    if (state.playing) {
      const std::int64_t now = SongTime(state);
      const auto& events = song->events;
      // An event sounds at the first block edge at or after its time: at 44100 Hz one at 1000
      // microseconds waits for the edge at 1451.
      while (state.cursor < events.size() && events[state.cursor].micros <= now) {
        SendToSynth(synth, *song, events[state.cursor++]);
      }
      // The length can lie beyond the last event, so running out of events alone does not end the
      // song.
      if (state.cursor == events.size() && now >= song->length_micros) {
        // Notes the song never releases would sound on for ever.
        ReleaseNotes(synth);
        state.playing = false;
        ended = true;
      }
    }
    // Reverb and chorus go into the same two buffers as the dry sound.
    std::array<float*, 2> out = {left.data() + done, right.data() + done};
    std::array<float*, 4> fx = {out[0], out[1], out[0], out[1]};
    fluid_synth_process(synth, frames, static_cast<int>(fx.size()), fx.data(),
                        static_cast<int>(out.size()), out.data());
    if (state.playing) state.frames += frames;
  }

  std::lock_guard lock(mutex_);
  // A command came in during the render: its state and requests must survive for the next call, so
  // this copy's progress is dropped.
  if (shared_.generation != state.generation) return false;
  shared_.cursor = state.cursor;
  shared_.frames = state.frames;
  shared_.playing = state.playing;
  // The last block edge can lie past the song's end, so the reported position is capped at the
  // length.
  if (song) elapsed_ = std::min(SongTime(state), song->length_micros);
  if (ended) finished_ = true;
  return ended;
}

}  // namespace tessivo
