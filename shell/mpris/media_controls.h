#pragma once
// The player's song as the desktop's media controls (its panel, the keyboard's media keys, a
// phone's remote) see and drive it, through the two MPRIS 2 interfaces at kMprisObjectPath.
// A view of the playback session like the window's own: every action is a command to the
// session, which does what the window's controls and keys do; the level, repeat and shuffle
// are the session's.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tessivo {

class PlaybackSession;
class SongPractice;
class TForm1;

class MediaControls : public QObject, protected QDBusContext {
  Q_OBJECT

 public:
  // `window` is the one Raise brings up and Quit closes.
  MediaControls(PlaybackSession& session, QWidget& window, QDBusConnection bus);
  ~MediaControls() override;
  MediaControls(const MediaControls&) = delete;
  MediaControls& operator=(const MediaControls&) = delete;

  // The tempo that Rate is; without it the song plays at its own speed only.
  void SetPractice(SongPractice* practice);

  // Registers the object and takes kMprisServiceName, or this window's instance name when
  // another window holds that one. False when the bus takes neither.
  bool Publish();
  // The name taken, or empty.
  const QString& ServiceName() const { return service_; }

  // Read anew at every call.
  QString PlaybackStatus();
  QVariantMap Metadata();
  qlonglong Position();  // microseconds
  double Volume() const;
  // The tempo: 1.0 is the song's own, within MinimumRate and MaximumRate.
  double Rate() const;
  static double MinimumRate();
  static double MaximumRate();
  bool CanGoNext() const;
  bool CanGoPrevious() const;
  bool CanPlay();
  bool CanSeek();
  // "None", "Track" or "Playlist": repeat off, one, all.
  QString LoopStatus() const;
  bool Shuffle() const;

  // 1.0 is 100 %; held within 0 to 200 %.
  void SetVolume(double volume);
  // To the nearest percent, held within MinimumRate and MaximumRate; 0 pauses the song, as the
  // interface asks, and leaves the tempo as it is.
  void SetRate(double rate);
  // A status other than the three changes nothing.
  void SetLoopStatus(const QString& status);
  void SetShuffle(bool on);

  void Raise();
  void Quit();
  void Play();
  void Pause();
  void PlayPause();
  void Stop();
  void Next();
  void Previous();
  void Seek(qlonglong offset_us);
  void SetPosition(const QDBusObjectPath& track, qlonglong position_us);
  // Opens the file or folder as the command line does. False for a URI that names no local
  // path; nothing is opened then, and a caller on the bus has an error for an answer.
  bool OpenUri(const QString& uri);

 signals:
  // The song was moved to `position_us` other than by playing on.
  void Seeked(qlonglong position_us);

 private:
  // The song the player opened last.
  struct Track {
    std::uint64_t number = 0;  // 0 until the first song is opened
    std::string path;
    QString title;
    QString artist;  // the RIFF MIDI file's own; empty when it names none
  };
  // What PropertiesChanged reports when it changes.
  struct Snapshot {
    QString status;
    QVariantMap metadata;
    double volume = 0;
    double rate = 1.0;
    bool can_go_next = false;
    bool can_go_previous = false;
    bool can_play = false;
    bool can_seek = false;
    QString loop_status;
    bool shuffle = false;
  };

  QDBusObjectPath TrackId() const;
  void SongOpened();
  // Runs a request once the caller has had its answer; an error it raises is shown then.
  void Act(std::function<void()> request);
  Snapshot Take();
  // Changes are told once the event that made them is over, so that the steps of one
  // command (open, play) reach the bus as one change.
  void ScheduleChanges();
  void SendChanges();

  PlaybackSession& session_;
  SongPractice* practice_ = nullptr;
  QWidget& window_;
  QDBusConnection bus_;
  QString service_;
  bool registered_ = false;
  QString track_prefix_;
  Track track_;
  Snapshot told_;
  bool changes_pending_ = false;
};

// The media controls of `form`'s session on `bus` (the session bus, in the program); null,
// without a word, when there is no bus or it takes no name of the player's.
std::unique_ptr<MediaControls> PublishMediaControls(TForm1& form, const QDBusConnection& bus);

}  // namespace tessivo
