/*
 * Answers what MPRIS clients ask over D-Bus and tells the bus what has changed in the playback
 * session. Getters read the session or the practice tempo during the call, while playback commands
 * and setters are queued through Act. Each such request, like the session's own signals, ends in
 * ScheduleChanges, which queues a single SendChanges; that compares a fresh snapshot with told_
 * and sends only the differences. Nothing is sent until Publish has taken a service name. All of
 * it needs a running event loop, since both the requests and the reports are queued calls.
 */
#include "media_controls.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QFile>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <span>

#include "analysis.h"
#include "desktop_entry.h"
#include "file_uri.h"
#include "handle_exception.h"
#include "mpris_adaptors.h"
#include "mpris_names.h"
#include "playback_session.h"
#include "song_practice.h"
#include "song_titles.h"
#include "termination.h"
#include "text_encoding.h"
#include "track_name.h"
#include "window_parts.h"

namespace tessivo {
namespace {

// Track ids live under the application's own path; the interface keeps /org/mpris for itself.
QString TrackPrefix() {
  QString prefix;
  for (const char c : kDesktopId) {
    // D-Bus paths allow only ASCII letters, digits and underscores between slashes, so an id like
    // "org.a-b.c" gives "/org/a_b/c/track/".
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    prefix += c == '.' ? QChar('/') : plain ? QChar(c) : QChar('_');
  }
  return QStringLiteral("/") + prefix + QStringLiteral("/track/");
}

// Works on raw bytes, before any encoding is chosen; NUL counts too, so a zero-padded name is
// trimmed like a space-padded one.
bool Blank(std::uint8_t byte) {
  return byte == '\0' || byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

// The title a RIFF MIDI file gives itself; else the song's track name in the encoding the
// window shows its text in; else the file name.
QString SongTitle(const std::string& path) {
  if (const std::string title = LoadedSongTitles(path).title; !title.empty()) {
    return QString::fromStdString(title);
  }
  std::span<const std::uint8_t> name = SongTrackName(LoadedSongBytes(path.c_str()));
  while (!name.empty() && Blank(name.front())) name = name.subspan(1);
  while (!name.empty() && Blank(name.back())) name = name.first(name.size() - 1);
  // A name of blanks alone has been trimmed to nothing by now and falls back to the file name too.
  if (name.empty()) return QFile::decodeName(std::filesystem::path(path).filename().c_str());
  const std::string raw(name.begin(), name.end());
  // The window's text list has decided the encoding from all of the song's text, the name too.
  auto* text = dynamic_cast<DecodedTextList*>(Window.ListBox1);
  // Without that list, the encoding is judged from this one name alone.
  const std::string encoding =
      text != nullptr ? text->Encoding() : DetectTextEncoding(std::span(&raw, 1));
  return QString::fromStdString(DecodeTextLines(std::span(&raw, 1), encoding).front());
}

}  // namespace

MediaControls::MediaControls(PlaybackSession& session, QWidget& window, QDBusConnection bus)
    : session_(session), window_(window), bus_(std::move(bus)), track_prefix_(TrackPrefix()) {
  // As children of this object the adaptors are deleted with it, and registering it exports their
  // interfaces.
  new MprisRootAdaptor(this);
  new MprisPlayerAdaptor(this);

  connect(&session_, &PlaybackSession::SongChanged, this, &MediaControls::SongOpened);
  // Position is not among the properties SendChanges compares, so a jump is told only by this
  // signal.
  connect(&session_, &PlaybackSession::Moved, this, [this] {
    emit Seeked(Position());
    ScheduleChanges();
  });
  // A song that ends by itself, and the next one the loop starts, show as the session hears.
  connect(&session_, &PlaybackSession::Changed, this, &MediaControls::ScheduleChanges);
  // A song opened before the connections above sent no signal heard here, so it is taken in by
  // hand as track 1.
  if (session_.SongOpen()) SongOpened();
  // Taken last, so that the first report holds only what changed after construction.
  told_ = Take();
}

// The name goes before the object, so that no client finds the name with nothing at its path.
MediaControls::~MediaControls() {
  if (!service_.isEmpty()) bus_.unregisterService(service_);
  if (registered_) bus_.unregisterObject(QString::fromLatin1(kMprisObjectPath));
}

bool MediaControls::Publish() {
  if (!bus_.isConnected()) return false;
  // The object comes before the name: a client that sees the name appear can call it at once.
  registered_ = bus_.registerObject(QString::fromLatin1(kMprisObjectPath), this);
  if (!registered_) return false;
  const QString main_name = QString::fromLatin1(kMprisServiceName);
  // For process id 4321 the second name ends in ".instance4321"; it is tried only when the first
  // is refused.
  for (const QString& name : {main_name, main_name + QString::fromLatin1(kMprisInstanceSuffix) +
                                             QString::number(QCoreApplication::applicationPid())}) {
    if (bus_.registerService(name)) {
      service_ = name;
      return true;
    }
  }
  // A failed Publish leaves nothing registered, and the destructor then has nothing to undo.
  bus_.unregisterObject(QString::fromLatin1(kMprisObjectPath));
  registered_ = false;
  return false;
}

QString MediaControls::PlaybackStatus() {
  session_.PlayerReported();
  switch (session_.State()) {
    case SessionState::kPlaying:
      return QStringLiteral("Playing");
    case SessionState::kPaused:
      return QStringLiteral("Paused");
    default:
      return QStringLiteral("Stopped");
  }
}

QDBusObjectPath MediaControls::TrackId() const {
  // The id is built from the count of openings, not the path, so the same file opened twice has
  // two ids.
  if (track_.number == 0) return QDBusObjectPath(QString::fromLatin1(kMprisNoTrack));
  return QDBusObjectPath(track_prefix_ + QString::number(track_.number));
}

// A song the player holds, by the clock it plays on; nothing while it holds none.
QVariantMap MediaControls::Metadata() {
  // track_ keeps the last song even after the player has let it go, hence the second test.
  if (track_.number == 0 || !session_.SongOpen()) return {};
  // fromValue keeps the track id an object path on the bus instead of a string.
  QVariantMap metadata{
      {QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackId())},
      {QStringLiteral("mpris:length"), qlonglong{session_.LengthMs()} * 1000},
      {QStringLiteral("xesam:url"), QString::fromLatin1(PathToFileUri(track_.path))},
      {QStringLiteral("xesam:title"), track_.title},
  };
  if (!track_.artist.isEmpty()) {
    // The interface defines the artist as a list, so one name goes in as a list of one.
    metadata.insert(QStringLiteral("xesam:artist"), QStringList{track_.artist});
  }
  return metadata;
}

qlonglong MediaControls::Position() {
  // Widened before the product: past 2,147,483 ms, about 35 minutes, the microseconds no longer
  // fit a signed 32-bit integer.
  return qlonglong{session_.PositionMs()} * 1000;
}

double MediaControls::Volume() const {
  return session_.Level().Gain();
}

bool MediaControls::CanGoNext() const {
  return session_.CanGoNext();
}

bool MediaControls::CanGoPrevious() const {
  return session_.CanGoPrevious();
}

bool MediaControls::CanPlay() {
  return session_.CanPlay();
}

bool MediaControls::CanSeek() {
  return session_.PlaysOrPauses();
}

QString MediaControls::LoopStatus() const {
  // There is no default case, so that a compiler can warn when a new RepeatMode is not handled.
  switch (session_.Repeat()) {
    case RepeatMode::kOne:
      return QStringLiteral("Track");
    case RepeatMode::kAll:
      return QStringLiteral("Playlist");
    case RepeatMode::kOff:
      break;
  }
  return QStringLiteral("None");
}

bool MediaControls::Shuffle() const {
  return session_.Shuffle();
}

void MediaControls::SetLoopStatus(const QString& status) {
  std::optional<RepeatMode> mode;
  // The comparison is case-sensitive: "track" leaves mode empty, and nothing is queued.
  if (status == QStringLiteral("None")) mode = RepeatMode::kOff;
  if (status == QStringLiteral("Track")) mode = RepeatMode::kOne;
  if (status == QStringLiteral("Playlist")) mode = RepeatMode::kAll;
  if (!mode) return;
  Act([this, mode = *mode] { session_.SetRepeat(mode); });
}

void MediaControls::SetShuffle(bool on) {
  Act([this, on] { session_.SetShuffle(on); });
}

void MediaControls::SetVolume(double volume) {
  // Tested first, because clamp lets a NaN through and lround has no defined result for it.
  if (!std::isfinite(volume)) return;
  constexpr double kMaxVolume = PlayerLevel::kMaxPercent / 100.0;
  // Clamped before rounding, so the cast to int cannot overflow; 0.456 becomes 46 percent and -0.5
  // becomes 0.
  const auto percent = static_cast<int>(std::lround(std::clamp(volume, 0.0, kMaxVolume) * 100));
  Act([this, percent] { session_.SetLevel(percent); });
}

void MediaControls::SetPractice(SongPractice* practice) {
  // Not owned: the practice must stay alive for as long as it is set here.
  practice_ = practice;
  if (practice_ != nullptr) {
    connect(practice_, &SongPractice::Changed, this, &MediaControls::ScheduleChanges);
  }
  // The baseline is taken anew, so the tempo found now is not reported as a change.
  told_ = Take();
}

double MediaControls::Rate() const {
  if (practice_ == nullptr) return 1.0;
  return static_cast<double>(practice_->Tempo()) / kNormalTempoPercent;
}

double MediaControls::MinimumRate() {
  return static_cast<double>(kMinTempoPercent) / kNormalTempoPercent;
}

double MediaControls::MaximumRate() {
  return static_cast<double>(kMaxTempoPercent) / kNormalTempoPercent;
}

void MediaControls::SetRate(double rate) {
  // Comes before the practice test, so that 0 pauses even when there is no tempo to set.
  if (rate == 0.0) {
    Pause();
    return;
  }
  if (practice_ == nullptr || !std::isfinite(rate)) return;
  // A negative rate is not a pause; it is clamped like any other.
  const double held = std::clamp(rate, MinimumRate(), MaximumRate());
  const int percent = static_cast<int>(std::lround(held * kNormalTempoPercent));
  Act([this, percent] { practice_->SetTempo(percent); });
}

void MediaControls::Raise() {
  // show() would leave a minimized window minimized, while showNormal() would shrink a maximized
  // one.
  if (window_.isMinimized()) {
    window_.showNormal();
  } else {
    window_.show();
  }
  window_.raise();
  window_.activateWindow();
}

// After the answer: the window's close ends the program, whatever box is open.
void MediaControls::Quit() {
  // The window is the context of the call: if it is destroyed first, the call is dropped and the
  // captured pointer is not used.
  QMetaObject::invokeMethod(
      &window_,
      [window = &window_] {
        DismissOpenDialogs();
        window->close();
      },
      Qt::QueuedConnection);
}

// A paused song resumes; otherwise the selected file plays.
void MediaControls::Play() {
  Act([this] { session_.Play(); });
}

void MediaControls::Pause() {
  Act([this] { session_.Pause(); });
}

void MediaControls::PlayPause() {
  Act([this] {
    // Chosen when the request runs, not when it is queued, so the second of two quick presses sees
    // what the first one did.
    if (session_.PlaysOrPauses()) {
      session_.TogglePause();
    } else {
      session_.Play();
    }
  });
}

void MediaControls::Stop() {
  Act([this] { session_.Stop(); });
}

void MediaControls::Next() {
  Act([this] { session_.Next(); });
}

void MediaControls::Previous() {
  Act([this] { session_.Previous(); });
}

// Past the end the song ends there, and the loop goes on to the next file.
void MediaControls::Seek(qlonglong offset_us) {
  // The division drops the fraction towards zero: 1,999 us moves the song by 1 ms, -999 us by 0.
  Act([this, offset_us] { session_.SeekBy(offset_us / 1000); });
}

// Only for the song that plays now, and only within it.
void MediaControls::SetPosition(const QDBusObjectPath& track, qlonglong position_us) {
  Act([this, track, position_us] {
    // Checked when the request runs, so one meant for a song replaced meanwhile is dropped. Both
    // ends are allowed: in a song of 5,000 ms, 5,000,000 passes and 5,000,001 does not.
    if (!session_.PlaysOrPauses() || track != TrackId() || position_us < 0 ||
        position_us > qlonglong{session_.LengthMs()} * 1000) {
      return;
    }
    session_.SeekTo(position_us / 1000);
  });
}

bool MediaControls::OpenUri(const QString& uri) {
  // Counted in UTF-16 units, each at least one byte of the URI; the message never repeats it.
  if (static_cast<std::size_t>(uri.size()) > kMaxUriBytes) {
    // The error must be sent within the call itself, so these checks are not queued; a direct
    // caller has only the return value.
    if (calledFromDBus()) {
      sendErrorReply(QDBusError::InvalidArgs,
                     QStringLiteral("The URI is longer than %1 KiB.").arg(kMaxUriBytes / 1024));
    }
    return false;
  }
  const std::optional<std::string> path = FileUriToPath(uri.toStdString());
  if (!path) {
    // The bus delivers the interfaces' calls with this object as their context.
    if (calledFromDBus()) {
      sendErrorReply(QDBusError::NotSupported,
                     QStringLiteral("Only a local file or folder can be opened: %1").arg(uri));
    }
    return false;
  }
  // True means only that the request is queued; a failure to open comes later and does not reach
  // the caller.
  Act([this, path = *path] { session_.OpenPath(path); });
  return true;
}

void MediaControls::SongOpened() {
  // Raised before anything is reported, so the first song has number 1 and 0 keeps meaning none.
  // The path is set next because the title and artist are looked up by it.
  track_.number += 1;
  track_.path = session_.SongPath();
  track_.title = SongTitle(track_.path);
  track_.artist = QString::fromStdString(LoadedSongTitles(track_.path).artist);
  ScheduleChanges();
}

// The caller has its answer first: a message box about the request (a file that cannot be
// played) would otherwise hold the answer until the user closed it.
void MediaControls::Act(std::function<void()> request) {
  // With this object as context, requests still queued at its destruction are dropped; the others
  // run in the order they came.
  QMetaObject::invokeMethod(
      this,
      [this, request = std::move(request)] {
        RunHandler(request);
        ScheduleChanges();
      },
      Qt::QueuedConnection);
}

MediaControls::Snapshot MediaControls::Take() {
  // Filled by position, so the order must match Snapshot's fields: swapped bools would go
  // unnoticed. Braces evaluate left to right, so PlaybackStatus calls PlayerReported before the
  // rest is read.
  return {PlaybackStatus(), Metadata(), Volume(),  Rate(),       CanGoNext(),
          CanGoPrevious(),  CanPlay(),  CanSeek(), LoopStatus(), Shuffle()};
}

void MediaControls::ScheduleChanges() {
  // The queued SendChanges reads the state as it is when it runs, so it covers later changes too.
  if (changes_pending_) return;
  changes_pending_ = true;
  QMetaObject::invokeMethod(this, &MediaControls::SendChanges, Qt::QueuedConnection);
}

void MediaControls::SendChanges() {
  // Cleared before Take, so that a change signalled during the reading queues another round and is
  // not lost.
  changes_pending_ = false;
  const Snapshot now = Take();
  QVariantMap changed;
  const auto tell = [&changed](const char* name, const auto& was, const auto& is) {
    if (!(was == is)) changed.insert(QString::fromLatin1(name), QVariant::fromValue(is));
  };
  tell("PlaybackStatus", told_.status, now.status);
  tell("Metadata", told_.metadata, now.metadata);
  tell("Volume", told_.volume, now.volume);
  tell("Rate", told_.rate, now.rate);
  tell("CanGoNext", told_.can_go_next, now.can_go_next);
  tell("CanGoPrevious", told_.can_go_previous, now.can_go_previous);
  tell("CanPlay", told_.can_play, now.can_play);
  // CanPause has no field of its own: the adaptor answers it with CanPlay, so the two change
  // together.
  tell("CanPause", told_.can_play, now.can_play);
  tell("CanSeek", told_.can_seek, now.can_seek);
  tell("LoopStatus", told_.loop_status, now.loop_status);
  tell("Shuffle", told_.shuffle, now.shuffle);
  // Updated even when nothing can be sent, so changes from before Publish are not told afterwards.
  told_ = now;
  if (changed.isEmpty() || service_.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kMprisObjectPath),
                                                   QString::fromLatin1(kPropertiesInterface),
                                                   QStringLiteral("PropertiesChanged"));
  // The last list would name properties changed without a value; it is empty because each change
  // carries its value.
  signal << QString::fromLatin1(kMprisPlayerInterface) << changed << QStringList();
  bus_.send(signal);
}

}  // namespace tessivo
