/*
 * Passes each player command to the transport on the caller's thread and then calls Wake, so that
 * a device which overrides Wake can have its output thread pump the new state soon. The order
 * matters: woken first, that thread could look at the transport before the change and miss it.
 * Listener calls are separate and share only a mutex with the setter.
 */
#include "sequencer_device.h"

#include <utility>

namespace tessivo {

void SequencerDevice::Load(std::shared_ptr<const SongEvents> song) {
  transport_.Load(std::move(song));
  Wake();
}

void SequencerDevice::Play() {
  transport_.Play();
  Wake();
}

void SequencerDevice::Pause() {
  transport_.Pause();
  Wake();
}

void SequencerDevice::Stop() {
  transport_.Stop();
  Wake();
}

void SequencerDevice::Seek(std::int64_t micros) {
  transport_.Seek(micros);
  Wake();
}

void SequencerDevice::Unload() {
  transport_.Unload();
  Wake();
}

void SequencerDevice::Queue(std::shared_ptr<const SongEvents> next) {
  transport_.Queue(std::move(next));
  Wake();
}

void SequencerDevice::SetVolume(double gain) {
  transport_.SetVolume(gain);
  Wake();
}

void SequencerDevice::Panic() {
  transport_.Panic();
  Wake();
}

void SequencerDevice::SetAudibleChannels(ChannelSet channels) {
  transport_.SetAudibleChannels(channels);
  Wake();
}

void SequencerDevice::SetTempo(int percent) {
  transport_.SetTempo(percent);
  Wake();
}

void SequencerDevice::SetTranspose(int semitones) {
  transport_.SetTranspose(semitones);
  Wake();
}

LoopResult SequencerDevice::SetLoop(std::int64_t start_micros, std::int64_t end_micros) {
  // Kept across Wake so the caller gets the transport's own answer to this request.
  const LoopResult result = transport_.SetLoop(start_micros, end_micros);
  Wake();
  return result;
}

void SequencerDevice::ClearLoop() {
  transport_.ClearLoop();
  Wake();
}

void SequencerDevice::SetSongLoopPlayed(bool played) {
  transport_.SetSongLoopPlayed(played);
  Wake();
}

void SequencerDevice::SetListener(std::function<void()> listener) {
  std::lock_guard lock(listener_mutex_);
  listener_ = std::move(listener);
}

void SequencerDevice::Report() {
  // Held during the call too, so a listener that calls SetListener from here would deadlock on
  // this non-recursive mutex.
  std::lock_guard lock(listener_mutex_);
  // An empty std::function means no listener; calling it would throw std::bad_function_call.
  if (listener_) listener_();
}

}  // namespace tessivo
