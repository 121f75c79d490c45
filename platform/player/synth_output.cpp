#include "synth_output.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <thread>

#include "synth_settings.h"

namespace tessivo {

void ResetSynth(fluid_synth_t* synth) {
  if (fluid_synth_sysex(synth, kNewSongGsModeSet.data(), kNewSongGsModeSet.size(), nullptr, nullptr,
                        nullptr, 0) != FLUID_OK) {
    fluid_synth_system_reset(synth);
  }
  // After the mode set, which leaves the voices that sound playing: silenced before it, they
  // would ring on into the next song or the place a seek went to.
  fluid_synth_all_sounds_off(synth, -1);
}

void SendToSynth(fluid_synth_t* synth, const SongEvents& song, const SongEvent& event) {
  if (event.kind == SongEventKind::kSysex) {
    const auto message = song.Sysex(event);
    // The synth takes the message without its F0 and F7.
    if (message.size() > 2) {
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
      fluid_synth_pitch_bend(synth, channel, data1 | data2 << 7);
      break;
    default:
      break;
  }
}

void RenderHold::Take() {
  std::lock_guard lock(mutex_);
  ++holds_;
}

void RenderHold::Give() {
  {
    std::lock_guard lock(mutex_);
    --holds_;
  }
  given_.notify_all();
}

// The render is in the synth for one block's events at most: a short wait.
void RenderHold::WaitForRender() const {
  while (in_synth_.load()) std::this_thread::yield();
}

void RenderHold::WaitUntilGiven() {
  std::unique_lock lock(mutex_);
  given_.wait(lock, [this] { return holds_.load() == 0; });
}

// With WaitForRender, in the order that makes one of the two threads see the other: either the
// holder sees the render in the synth and waits, or the render sees the hold and keeps out.
bool RenderHold::Enter(std::int64_t song_micros) {
  in_synth_ = true;
  if (holds_.load() == 0 && song_micros < ready_until_.load()) return true;
  in_synth_ = false;
  return false;
}

// How far into the song a pump may hand events over: from where the song is heard, the output's
// buffer ahead of it at the song's tempo, with a block's margin.
std::int64_t SynthOutput::HandingFrom(std::int64_t song_micros) const {
  constexpr std::int64_t kMarginMicros = 50'000;
  const std::int64_t latency = latency_frames_.load() * 1'000'000 / sample_rate_;
  return song_micros + latency * tempo_percent_ / 100 + kMarginMicros;
}

bool SynthOutput::ReadyAt(std::int64_t song_micros) {
  return hold_ == nullptr || HandingFrom(song_micros) < hold_->ReadyUntil();
}

SynthOutput::SynthOutput(fluid_synth_t* synth, int sample_rate, RenderHold* hold)
    : synth_(synth),
      sample_rate_(sample_rate),
      hold_(hold),
      normal_gain_(fluid_synth_get_gain(synth)),
      // Held short of each note whose preset is not in yet, the render lets a program change
      // wait for the channel's next note: the song need not wait for presets it selects long
      // before it plays them.
      voices_(synth, hold != nullptr ? SynthVoices::Changes::kAtNextNote
                                     : SynthVoices::Changes::kAtOnce) {}

void SynthOutput::Reset() {
  voices_.Reset();
}

// The program changes a song that follows on gets from the transport choose what its channels
// take at their first notes, as its own do.
void SynthOutput::BeforeSong(const SongEvents&) {
  voices_.AwaitFirstNotes();
}

// The reset ends the reverberation and chorus too, which "all sounds off" leaves ringing; the
// next start sets every channel up again.
void SynthOutput::Silence() {
  voices_.Reset();
}

void SynthOutput::Restart(std::int64_t) {
  frames_ = 0;
}

std::int64_t SynthOutput::PlayedMicros() {
  return frames_ * 1'000'000 / sample_rate_;
}

std::int64_t SynthOutput::LatencyMicros() {
  return latency_frames_.load() * 1'000'000 / sample_rate_;
}

bool SynthOutput::Send(const SongEvents& song, const SongEvent& event, bool) {
  voices_.Send(song, event);
  return true;
}

void SynthOutput::SetVolume(double gain) {
  volume_ = gain;
  fluid_synth_set_gain(synth_, static_cast<float>(normal_gain_ * volume_));
}

void SynthOutput::SetMasterGain(double gain) {
  normal_gain_ = static_cast<float>(gain);
  fluid_synth_set_gain(synth_, static_cast<float>(normal_gain_ * volume_));
}

bool SynthOutput::Render(Transport& transport, std::span<float> left, std::span<float> right) {
  bool ended = false;
  std::fill(left.begin(), left.end(), 0.0f);
  std::fill(right.begin(), right.end(), 0.0f);
  for (std::size_t done = 0; done < left.size(); done += kBlockFrames) {
    const int frames = static_cast<int>(std::min<std::size_t>(kBlockFrames, left.size() - done));
    tempo_percent_ = transport.TempoPercent();
    const bool pump = hold_ == nullptr || hold_->Enter(HandingFrom(transport.PositionMicros()));
    if (pump) {
      if (transport.Pump(*this, 0, kMessagesPerBlock)) ended = true;
      if (hold_ != nullptr) hold_->Leave();
    }
    // Reverb and chorus go into the same two buffers as the dry sound. The synth renders
    // without its lock, held or not.
    std::array<float*, 2> out = {left.data() + done, right.data() + done};
    std::array<float*, 4> fx = {out[0], out[1], out[0], out[1]};
    fluid_synth_process(synth_, frames, static_cast<int>(fx.size()), fx.data(),
                        static_cast<int>(out.size()), out.data());
    if (pump) frames_ += frames;
  }
  return ended;
}

}  // namespace tessivo
