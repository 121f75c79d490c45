/*
 * Declares what Qt exports on D-Bus once the parent MediaControls is registered as an object. The
 * class info gives the interface name, each Q_PROPERTY a property, and the public slots and
 * signals the methods and signals, so an edit to these declarations changes what clients see.
 */
#pragma once
// The two MPRIS 2 interfaces as the bus sees them: names, types and signatures only; every
// property and method is the MediaControls' own.

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tessivo {

class MediaControls;

// The interface name is a literal here and must stay equal to kMprisRootInterface.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  // The controls become the QObject parent and delete the adaptor, so it must be created with new.
  explicit MprisRootAdaptor(MediaControls* controls);

  bool CanQuit() const { return true; }
  bool CanRaise() const { return true; }
  // Tells clients not to look for the optional TrackList interface.
  bool HasTrackList() const { return false; }
  QString Identity() const;
  QString DesktopEntry() const;
  QStringList SupportedUriSchemes() const;
  QStringList SupportedMimeTypes() const;

 public slots:
  void Raise();
  void Quit();

 private:
  MediaControls* controls_;
};

// SendChanges repeats these property names as strings, and kMprisPlayerInterface repeats the
// interface name; a rename has to be made in both places.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(double Rate READ Rate WRITE SetRate)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(double MinimumRate READ MinimumRate)
  Q_PROPERTY(double MaximumRate READ MaximumRate)
  Q_PROPERTY(bool CanGoNext READ CanGoNext)
  Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
  Q_PROPERTY(bool CanPlay READ CanPlay)
  Q_PROPERTY(bool CanPause READ CanPause)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ CanControl)
  Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
  Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)

 public:
  explicit MprisPlayerAdaptor(MediaControls* controls);

  QString PlaybackStatus() const;
  double Rate() const;
  // The setters are kept out of the slots: a client reaches them by writing the property, and as
  // slots they would be exported as methods too.
  void SetRate(double rate);
  QVariantMap Metadata() const;
  double Volume() const;
  void SetVolume(double volume);
  qlonglong Position() const;
  double MinimumRate() const;
  double MaximumRate() const;
  bool CanGoNext() const;
  bool CanGoPrevious() const;
  bool CanPlay() const;
  bool CanPause() const { return CanPlay(); }  // whatever plays can be paused
  bool CanSeek() const;
  bool CanControl() const { return true; }
  QString LoopStatus() const;
  void SetLoopStatus(const QString& status);
  bool Shuffle() const;
  void SetShuffle(bool on);

 public slots:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  // The parameter names are capitalized as in the interface because Qt puts them into the
  // introspection data.
  void Seek(qlonglong Offset);
  void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
  void OpenUri(const QString& Uri);

 signals:
  void Seeked(qlonglong Position);

 private:
  // Not owned; it is also the parent, so the adaptor does not outlive it.
  MediaControls* controls_;
};

}  // namespace tessivo
