/*
 * Publishes the player window on D-Bus as an MPRIS media player. Requests that act on playback run
 * inside Act and use the form's own methods or the player's buttons. In the other direction,
 * signals of the player, the timer and the file list lead to ScheduleChanges, which queues a
 * single SendChanges; that compares a new Snapshot with `told_`, the last one taken, and sends the
 * differences. Nothing is sent until Publish has obtained a bus name.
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
#include "form1.h"
#include "handle_exception.h"
#include "mpris_adaptors.h"
#include "mpris_names.h"
#include "player_level.h"
#include "text_encoding.h"
#include "track_name.h"
#include "window_parts.h"

namespace tessivo {
namespace {

// Track ids live under the application's own path; the interface keeps /org/mpris for itself.
QString TrackPrefix() {
  // An id such as "org.a-b.C" gives "/org/a_b/C/track/": dots separate the path's elements, and
  // other characters that an object path does not allow become underscores.
  QString prefix;
  for (const char c : kDesktopId) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    prefix += c == '.' ? QChar('/') : plain ? QChar(c) : QChar('_');
  }
  return QStringLiteral("/") + prefix + QStringLiteral("/track/");
}

bool Blank(std::uint8_t byte) {
  return byte == '\0' || byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

// The song's track name in the encoding the window shows its text in, or else the file name.
QString SongTitle(const std::string& path) {
  std::span<const std::uint8_t> name = SongTrackName(LoadedSongBytes(path.c_str()));
  while (!name.empty() && Blank(name.front())) name = name.subspan(1);
  while (!name.empty() && Blank(name.back())) name = name.first(name.size() - 1);
  // A name made only of blanks has been trimmed to nothing and ends here too.
  if (name.empty()) return QFile::decodeName(std::filesystem::path(path).filename().c_str());
  const std::string raw(name.begin(), name.end());
  // The window's text list has decided the encoding from all of the song's text, the name too.
  auto* text = dynamic_cast<DecodedTextList*>(Window.ListBox1);
  // Without a decoding list the name's own bytes have to decide.
  const std::string encoding =
      text != nullptr ? text->Encoding() : DetectTextEncoding(std::span(&raw, 1));
  return QString::fromStdString(DecodeTextLines(std::span(&raw, 1), encoding).front());
}

}  // namespace

MediaControls::MediaControls(TForm1& form, QDBusConnection bus)
    : form_(form), bus_(std::move(bus)), track_prefix_(TrackPrefix()) {
  // The adaptors are children of this object, which deletes them; registering the object on the
  // bus exports them with it.
  new MprisRootAdaptor(this);
  new MprisPlayerAdaptor(this);

  TMediaPlayer* player = form_.MediaPlayer1;
  connect(player, &TMediaPlayer::Opened, this, &MediaControls::SongOpened);
  // A jump is announced by Seeked at once, because SendChanges does not report the position.
  connect(player, &TMediaPlayer::Moved, this, [this] {
    emit Seeked(Position());
    ScheduleChanges();
  });
  connect(player, &TMediaPlayer::OnNotify, this, &MediaControls::ScheduleChanges);
  connect(player, &TMediaPlayer::VolumeChanged, this, &MediaControls::ScheduleChanges);
  // A song that ends by itself, and the next one the loop starts, show at the loop's tick.
  connect(form_.Timer1, &QTimer::timeout, this, &MediaControls::ScheduleChanges);
  connect(form_.FileListBox1, &TListBox::currentRowChanged, this, &MediaControls::ScheduleChanges);
  // A song opened before these connections existed sent no signal here, so it is taken in now.
  if (player->Mode() != mpNotReady) SongOpened();
  // The baseline: the first signal tells only what differs from this state.
  told_ = Take();
}

MediaControls::~MediaControls() {
  if (!service_.isEmpty()) bus_.unregisterService(service_);
  if (registered_) bus_.unregisterObject(QString::fromLatin1(kMprisObjectPath));
}

bool MediaControls::Publish() {
  if (!bus_.isConnected()) return false;
  // The object comes before the name, so that a client that sees the name appear can already call
  // it.
  registered_ = bus_.registerObject(QString::fromLatin1(kMprisObjectPath), this);
  if (!registered_) return false;
  const QString main_name = QString::fromLatin1(kMprisServiceName);
  // The first window gets the main name. While that is taken, another window falls back to a name
  // with its process id, which keeps it distinct; HandOverToRunningWindow calls the main name
  // only.
  for (const QString& name : {main_name, main_name + QString::fromLatin1(kMprisInstanceSuffix) +
                                             QString::number(QCoreApplication::applicationPid())}) {
    if (bus_.registerService(name)) {
      service_ = name;
      return true;
    }
  }
  bus_.unregisterObject(QString::fromLatin1(kMprisObjectPath));
  // Keeps the destructor from unregistering the object a second time.
  registered_ = false;
  return false;
}

bool MediaControls::SongPlaysOrPauses() {
  const TMPModes mode = form_.MediaPlayer1->Mode();
  return mode == mpPlaying || mode == mpPaused;
}

QString MediaControls::PlaybackStatus() {
  switch (form_.MediaPlayer1->Mode()) {
    case mpPlaying:
      return QStringLiteral("Playing");
    case mpPaused:
      return QStringLiteral("Paused");
    default:
      return QStringLiteral("Stopped");
  }
}

QDBusObjectPath MediaControls::TrackId() const {
  // Number 0 means that no song has been opened yet.
  if (track_.number == 0) return QDBusObjectPath(QString::fromLatin1(kMprisNoTrack));
  return QDBusObjectPath(track_prefix_ + QString::number(track_.number));
}

// A song the player holds, by the clock it plays on; nothing while it holds none.
QVariantMap MediaControls::Metadata() {
  TMediaPlayer* player = form_.MediaPlayer1;
  if (track_.number == 0 || player->Mode() == mpNotReady) return {};
  // MPRIS counts in microseconds, the player in milliseconds. The length is widened before it is
  // multiplied, since a 32-bit product would overflow after about 35 minutes.
  return {
      {QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackId())},
      {QStringLiteral("mpris:length"), qlonglong{player->Length()} * 1000},
      {QStringLiteral("xesam:url"), QString::fromLatin1(PathToFileUri(track_.path))},
      {QStringLiteral("xesam:title"), track_.title},
  };
}

qlonglong MediaControls::Position() {
  TMediaPlayer* player = form_.MediaPlayer1;
  return player->Mode() == mpNotReady ? 0 : qlonglong{player->Position()} * 1000;
}

double MediaControls::Volume() const {
  return form_.MediaPlayer1->Volume();
}

bool MediaControls::CanGoNext() const {
  // Of three files the last has index 2, and 2 < 2 is false.
  return form_.FileListBox1->ItemIndex() < form_.FileListBox1->ItemsCount() - 1;
}

bool MediaControls::CanGoPrevious() const {
  return form_.FileListBox1->ItemIndex() > 0;
}

bool MediaControls::CanPlay() {
  // A song that plays or is paused can be controlled even with no file selected.
  return form_.FileListBox1->ItemIndex() >= 0 || SongPlaysOrPauses();
}

bool MediaControls::CanSeek() {
  return SongPlaysOrPauses();
}

void MediaControls::SetVolume(double volume) {
  // NaN has no order for clamp to work with; infinities are ignored as well.
  if (!std::isfinite(volume)) return;
  constexpr double kMaxVolume = PlayerLevel::kMaxPercent / 100.0;
  // Rounded, not truncated: 0.29 * 100 comes out just below 29 in floating point and would become
  // 28.
  const auto percent = static_cast<int>(std::lround(std::clamp(volume, 0.0, kMaxVolume) * 100));
  Act([&] { form_.SetLevel(percent); });
}

void MediaControls::SetRate(double rate) {
  // MPRIS treats a rate of 0 as a request to pause; other rates change nothing.
  if (rate == 0.0) Pause();
}

void MediaControls::Raise() {
  // show() alone would leave a minimized window minimized.
  if (form_.isMinimized()) {
    form_.showNormal();
  } else {
    form_.show();
  }
  form_.raise();
  form_.activateWindow();
}

// After the answer: the window's close ends the program.
void MediaControls::Quit() {
  QMetaObject::invokeMethod(
      &form_, [form = &form_] { form->close(); }, Qt::QueuedConnection);
}

void MediaControls::Play() {
  Act([this] {
    switch (form_.MediaPlayer1->Mode()) {
      case mpPlaying:
        // TogglePause here would pause the song that Play is meant to keep going.
        return;
      case mpPaused:
        form_.TogglePause();
        return;
      default:
        form_.PlaySelectedFile();
        return;
    }
  });
}

void MediaControls::Pause() {
  Act([this] {
    // A paused song must not get here, as TogglePause would resume it.
    if (form_.MediaPlayer1->Mode() == mpPlaying) form_.TogglePause();
  });
}

void MediaControls::PlayPause() {
  Act([this] {
    if (SongPlaysOrPauses()) {
      form_.TogglePause();
    } else {
      form_.PlaySelectedFile();
    }
  });
}

// The Stop button's press, when there is something to stop.
void MediaControls::Stop() {
  Act([this] {
    if (SongPlaysOrPauses()) form_.MediaPlayer1->Click(btStop);
  });
}

void MediaControls::Next() {
  Act([this] { form_.MediaPlayer1->Click(btNext); });
}

void MediaControls::Previous() {
  Act([this] { form_.MediaPlayer1->Click(btPrev); });
}

// Past the end the song ends there, and the loop goes on to the next file.
void MediaControls::Seek(qlonglong offset_us) {
  Act([&] {
    if (!SongPlaysOrPauses()) return;
    // The offset is relative and in microseconds: -5,000,000 at 12,000 ms asks for 7,000 ms.
    form_.SeekTo(std::int64_t{form_.MediaPlayer1->Position()} + offset_us / 1000);
  });
}

// Only for the song that plays now, and only within it.
void MediaControls::SetPosition(const QDBusObjectPath& track, qlonglong position_us) {
  Act([&] {
    // A client may still hold the id of an earlier song; it no longer matches, and the request is
    // dropped.
    if (!SongPlaysOrPauses() || track != TrackId() || position_us < 0 ||
        position_us > qlonglong{form_.MediaPlayer1->Length()} * 1000) {
      return;
    }
    form_.SeekTo(position_us / 1000);
  });
}

bool MediaControls::OpenUri(const QString& uri) {
  const std::optional<std::string> path = FileUriToPath(uri.toStdString());
  if (!path) {
    // The bus delivers the interfaces' calls with this object as their context.
    if (calledFromDBus()) {
      sendErrorReply(QDBusError::NotSupported,
                     QStringLiteral("Only a local file or folder can be opened: %1").arg(uri));
    }
    return false;
  }
  Act([&] { form_.OpenPath(*path); });
  // True means that the URI named a local path. An exception from OpenPath is shown in the window
  // by Act and does not reach the caller.
  return true;
}

void MediaControls::SongOpened() {
  // Opening the same file again also gets a new number, so an id from the earlier opening does not
  // match.
  track_.number += 1;
  track_.path = form_.MediaPlayer1->FileName();
  track_.title = SongTitle(track_.path);
  ScheduleChanges();
}

// Runs a request from the bus and keeps its standard exceptions from reaching the D-Bus code; they
// are rethrown later from the event loop, inside RunHandler.
void MediaControls::Act(const std::function<void()>& request) {
  try {
    request();
  } catch (const std::exception&) {
    // A message box now would hold the caller's answer until the user closed it.
    QMetaObject::invokeMethod(
        this,
        [error = std::current_exception()] { RunHandler([&] { std::rethrow_exception(error); }); },
        Qt::QueuedConnection);
  }
  // Reached after a failure too, since the request may have changed something before it threw.
  ScheduleChanges();
}

MediaControls::Snapshot MediaControls::Take() {
  return {PlaybackStatus(), Metadata(), Volume(), CanGoNext(),
          CanGoPrevious(),  CanPlay(),  CanSeek()};
}

void MediaControls::ScheduleChanges() {
  // A burst of signals is folded into one message: further calls return here until the queued
  // SendChanges has run.
  if (changes_pending_) return;
  changes_pending_ = true;
  QMetaObject::invokeMethod(this, &MediaControls::SendChanges, Qt::QueuedConnection);
}

void MediaControls::SendChanges() {
  // Cleared before the state is read, so that a change signalled from here on queues another
  // round.
  changes_pending_ = false;
  const Snapshot now = Take();
  QVariantMap changed;
  const auto tell = [&changed](const char* name, const auto& was, const auto& is) {
    if (!(was == is)) changed.insert(QString::fromLatin1(name), QVariant::fromValue(is));
  };
  tell("PlaybackStatus", told_.status, now.status);
  tell("Metadata", told_.metadata, now.metadata);
  tell("Volume", told_.volume, now.volume);
  tell("CanGoNext", told_.can_go_next, now.can_go_next);
  tell("CanGoPrevious", told_.can_go_previous, now.can_go_previous);
  tell("CanPlay", told_.can_play, now.can_play);
  // CanPause has no field in the snapshot; it changes together with CanPlay.
  tell("CanPause", told_.can_play, now.can_play);
  tell("CanSeek", told_.can_seek, now.can_seek);
  // Stored even when nothing can be sent, so the next comparison starts from this state.
  told_ = now;
  if (changed.isEmpty() || service_.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kMprisObjectPath),
                                                   QString::fromLatin1(kPropertiesInterface),
                                                   QStringLiteral("PropertiesChanged"));
  // The empty last list is for properties that changed without a value being given; here each
  // comes with its value.
  signal << QString::fromLatin1(kMprisPlayerInterface) << changed << QStringList();
  bus_.send(signal);
}

// Gives null when the bus is not connected or Publish fails. The controls keep a reference to
// `form`, which must outlive them.
std::unique_ptr<MediaControls> PublishMediaControls(TForm1& form, const QDBusConnection& bus) {
  if (!bus.isConnected()) return nullptr;
  auto controls = std::make_unique<MediaControls>(form, bus);
  if (!controls->Publish()) return nullptr;
  return controls;
}

}  // namespace tessivo
