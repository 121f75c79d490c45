/*
 * Passes each bus call and property read on to the one MediaControls object that is also the
 * adaptors' parent. The root adaptor answers who the player is and what it opens from constants,
 * and the player adaptor hands values through unconverted, so units, ranges and refusals are
 * settled in MediaControls. In the other direction, its Seeked signal is relayed to the bus.
 */
#include "mpris_adaptors.h"

#include "desktop_entry.h"
#include "error_display.h"
#include "media_controls.h"

namespace tessivo {

MprisRootAdaptor::MprisRootAdaptor(MediaControls* controls)
    : QDBusAbstractAdaptor(controls), controls_(controls) {}

QString MprisRootAdaptor::Identity() const {
  // The length is passed along because the text is not assumed to end in a NUL.
  return QString::fromUtf8(kApplicationTitle.data(),
                           static_cast<qsizetype>(kApplicationTitle.size()));
}

QString MprisRootAdaptor::DesktopEntry() const {
  return QString::fromUtf8(kDesktopId.data(), static_cast<qsizetype>(kDesktopId.size()));
}

QStringList MprisRootAdaptor::SupportedUriSchemes() const {
  // Matches MediaControls::OpenUri, which refuses a URI that names no local path.
  return {QStringLiteral("file")};
}

// As the launcher declares them.
QStringList MprisRootAdaptor::SupportedMimeTypes() const {
  return {QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi")};
}

void MprisRootAdaptor::Raise() {
  controls_->Raise();
}

void MprisRootAdaptor::Quit() {
  controls_->Quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MediaControls* controls)
    : QDBusAbstractAdaptor(controls), controls_(controls) {
  // Signal to signal: MediaControls emits Seeked, and the adaptor's own signal of that name is the
  // one Qt sends out on the bus.
  connect(controls, &MediaControls::Seeked, this, &MprisPlayerAdaptor::Seeked);
}

QString MprisPlayerAdaptor::PlaybackStatus() const {
  return controls_->PlaybackStatus();
}

double MprisPlayerAdaptor::Rate() const {
  return controls_->Rate();
}

double MprisPlayerAdaptor::MinimumRate() const {
  // The limits are static, the same with or without a practice set.
  return MediaControls::MinimumRate();
}

double MprisPlayerAdaptor::MaximumRate() const {
  return MediaControls::MaximumRate();
}

void MprisPlayerAdaptor::SetRate(double rate) {
  // A rate out of range is not an error for the client; it is clamped there, and 0 pauses.
  controls_->SetRate(rate);
}

QVariantMap MprisPlayerAdaptor::Metadata() const {
  return controls_->Metadata();
}

double MprisPlayerAdaptor::Volume() const {
  return controls_->Volume();
}

void MprisPlayerAdaptor::SetVolume(double volume) {
  controls_->SetVolume(volume);
}

QString MprisPlayerAdaptor::LoopStatus() const {
  return controls_->LoopStatus();
}

void MprisPlayerAdaptor::SetLoopStatus(const QString& status) {
  controls_->SetLoopStatus(status);
}

bool MprisPlayerAdaptor::Shuffle() const {
  return controls_->Shuffle();
}

void MprisPlayerAdaptor::SetShuffle(bool on) {
  controls_->SetShuffle(on);
}

qlonglong MprisPlayerAdaptor::Position() const {
  return controls_->Position();
}

bool MprisPlayerAdaptor::CanGoNext() const {
  return controls_->CanGoNext();
}

bool MprisPlayerAdaptor::CanGoPrevious() const {
  return controls_->CanGoPrevious();
}

bool MprisPlayerAdaptor::CanPlay() const {
  return controls_->CanPlay();
}

bool MprisPlayerAdaptor::CanSeek() const {
  return controls_->CanSeek();
}

void MprisPlayerAdaptor::Next() {
  controls_->Next();
}

void MprisPlayerAdaptor::Previous() {
  controls_->Previous();
}

void MprisPlayerAdaptor::Pause() {
  controls_->Pause();
}

void MprisPlayerAdaptor::PlayPause() {
  controls_->PlayPause();
}

void MprisPlayerAdaptor::Stop() {
  controls_->Stop();
}

void MprisPlayerAdaptor::Play() {
  controls_->Play();
}

void MprisPlayerAdaptor::Seek(qlonglong offset) {
  controls_->Seek(offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position) {
  // Still microseconds here; a stale track id or a position outside the song is dropped without an
  // error.
  controls_->SetPosition(track, position);
}

void MprisPlayerAdaptor::OpenUri(const QString& uri) {
  // The result is dropped because the interface's method returns nothing; a refused URI reaches
  // the client as the error reply MediaControls sends.
  controls_->OpenUri(uri);
}

}  // namespace tessivo
