// The window's media controls driven over a private session bus by a client of their own, as a
// desktop panel or the media keys drive them: every property and method of both interfaces,
// and the signals that tell the panel what changed.
#include "media_controls.h"

#include <QLabel>
#include <QTest>
#include <QXmlStreamReader>

#include <future>
#include <map>
#include <optional>
#include <set>

#include "child_process.h"
#include "desktop_entry.h"
#include "file_uri.h"
#include "form_fixture.h"
#include "hand_over.h"
#include "mpris_client.h"
#include "playback_loop.h"
#include "playback_session.h"
#include "player_level.h"
#include "riff_builder.h"
#include "scoped_environment.h"
#include "smf_builder.h"
#include "virtual_device.h"
#include "window_overlay.h"

namespace tessivo {
namespace {

using testing::Bytes;
using testing::MprisClient;

constexpr qlonglong kSecond = 1'000'000;  // microseconds, the bus's unit of time

// A song of `seconds`, one note long, named by `name` (a sequence name event) when given.
std::string SongOf(int seconds, std::string_view name = {}) {
  testing::Track track;
  if (!name.empty()) track.Text(0, name, 0x03);
  track.Program(0, 0, 0).NoteOn(0, 0, 60).NoteOff(static_cast<std::uint32_t>(960 * seconds), 0, 60);
  const Bytes file = testing::Smf(0, 480, {track.End()});
  return std::string(file.begin(), file.end());
}

class MediaControlsTest : public testing::FormTest {
 protected:
  MediaControlsTest()
      : home_("HOME", tree_.Folder("home").c_str()),
        config_("XDG_CONFIG_HOME", tree_.Folder("config").c_str()) {
    tree_.File("start/a.mid", SongOf(60, "First Song"));
    tree_.File("start/b.mid", SongOf(20));
    tree_.File("start/c.mid", SongOf(10, "Last"));
  }

  void SetUp() override {
    if (!testing::WhyNoPrivateBus().empty()) GTEST_SKIP() << testing::WhyNoPrivateBus();
    Create();
    form_->Timer1->stop();  // the test gives the ticks
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
    form_->FileListBox1->SetItemIndex(0);
    service_bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
        testing::PrivateBusAddress(), QStringLiteral("tessivo-test-player")));
    controls_ = PublishMediaControls(*form_, *service_bus_);
    ASSERT_NE(controls_, nullptr);
    client_ = std::make_unique<MprisClient>();
  }

  void TearDown() override {
    client_.reset();
    controls_.reset();
    if (service_bus_) QDBusConnection::disconnectFromBus(service_bus_->name());
  }

  // A method of the player interface, and what its requests left for the loop to do.
  QDBusMessage Player(const char* method, const QVariantList& arguments = {}) {
    const QDBusMessage reply = client_->Player(method, arguments);
    Deliver();
    return reply;
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    form_->FileListBox1->setFocus();
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    Deliver();
  }
  // What the panel has been told since the last look.
  std::vector<QVariantMap> TakeChanges() {
    Deliver();
    client_->Sync();
    return std::exchange(client_->changes, {});
  }
  std::vector<qlonglong> TakeSeeks() {
    Deliver();
    client_->Sync();
    return std::exchange(client_->seeks, {});
  }
  // What the window shows for a moment where it shows the level.
  std::string Notice() const { return form_->findChild<WindowOverlay*>()->Text().toStdString(); }
  QString Url(std::string_view relative) {
    return QString::fromStdString(PathToFileUri(tree_.Path(relative)));
  }

  testing::ScopedEnvironment home_;
  testing::ScopedEnvironment config_;
  std::unique_ptr<QDBusConnection> service_bus_;
  std::unique_ptr<MediaControls> controls_;
  std::unique_ptr<MprisClient> client_;
};

// The value of `property` in the latest of `changes` that told of it.
QVariant Latest(const std::vector<QVariantMap>& changes, const char* property) {
  for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
    if (change->contains(QString::fromLatin1(property))) {
      return change->value(QString::fromLatin1(property));
    }
  }
  return {};
}

// The methods and signals of an interface as the bus describes them, each with the types of
// its arguments: "Seek(x)".
std::set<std::string> Members(const QString& introspection, const QString& interface) {
  std::set<std::string> members;
  QXmlStreamReader xml(introspection);
  bool inside = false;
  std::string member;
  while (!xml.atEnd()) {
    xml.readNext();
    const QString name = xml.name().toString();
    if (xml.isStartElement() && name == QStringLiteral("interface")) {
      inside = xml.attributes().value(QStringLiteral("name")) == interface;
    } else if (inside && xml.isStartElement() &&
               (name == QStringLiteral("method") || name == QStringLiteral("signal"))) {
      member = xml.attributes().value(QStringLiteral("name")).toString().toStdString() + "(";
    } else if (inside && xml.isStartElement() && name == QStringLiteral("arg")) {
      member += xml.attributes().value(QStringLiteral("type")).toString().toStdString();
    } else if (inside && xml.isEndElement() &&
               (name == QStringLiteral("method") || name == QStringLiteral("signal"))) {
      members.insert(member + ")");
    }
  }
  return members;
}

TEST_F(MediaControlsTest, BothInterfacesAreCompleteWithTheirTypes) {
  const QDBusMessage introspection =
      client_->Call("org.freedesktop.DBus.Introspectable", "Introspect");
  ASSERT_EQ(introspection.type(), QDBusMessage::ReplyMessage);
  const QString xml = introspection.arguments().front().toString();
  EXPECT_EQ(Members(xml, QStringLiteral("org.mpris.MediaPlayer2")),
            (std::set<std::string>{"Quit()", "Raise()"}));
  EXPECT_EQ(
      Members(xml, QStringLiteral("org.mpris.MediaPlayer2.Player")),
      (std::set<std::string>{"Next()", "OpenUri(s)", "Pause()", "Play()", "PlayPause()",
                             "Previous()", "Seek(x)", "Seeked(x)", "SetPosition(ox)", "Stop()"}));

  // Every property, with the D-Bus type the interface gives it.
  const auto types = [](const QVariantMap& properties) {
    std::map<std::string, std::string> out;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
      const QVariant& value = it.value();
      out[it.key().toStdString()] =
          value.canConvert<QDBusArgument>()
              ? value.value<QDBusArgument>().currentSignature().toStdString()
              : QDBusMetaType::typeToSignature(value.metaType());
    }
    return out;
  };
  EXPECT_EQ(types(client_->GetAll(kMprisRootInterface)),
            (std::map<std::string, std::string>{{"CanQuit", "b"},
                                                {"CanRaise", "b"},
                                                {"DesktopEntry", "s"},
                                                {"HasTrackList", "b"},
                                                {"Identity", "s"},
                                                {"SupportedMimeTypes", "as"},
                                                {"SupportedUriSchemes", "as"}}));
  EXPECT_EQ(types(client_->GetAll(kMprisPlayerInterface)),
            (std::map<std::string, std::string>{{"CanControl", "b"},
                                                {"CanGoNext", "b"},
                                                {"CanGoPrevious", "b"},
                                                {"CanPause", "b"},
                                                {"CanPlay", "b"},
                                                {"CanSeek", "b"},
                                                {"LoopStatus", "s"},
                                                {"MaximumRate", "d"},
                                                {"Metadata", "a{sv}"},
                                                {"MinimumRate", "d"},
                                                {"PlaybackStatus", "s"},
                                                {"Position", "x"},
                                                {"Rate", "d"},
                                                {"Shuffle", "b"},
                                                {"Volume", "d"}}));
}

TEST_F(MediaControlsTest, ThePlayerIntroducesItselfAsTheLauncherNamesIt) {
  EXPECT_EQ(controls_->ServiceName().toStdString(), "org.mpris.MediaPlayer2.tessivo");
  const QVariantMap root = client_->GetAll(kMprisRootInterface);
  EXPECT_EQ(root.value(QStringLiteral("Identity")).toString().toStdString(), "Tessivo");
  EXPECT_EQ(root.value(QStringLiteral("DesktopEntry")).toString().toStdString(), kDesktopId);
  EXPECT_EQ(root.value(QStringLiteral("SupportedMimeTypes")).toStringList(),
            (QStringList{QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi")}));
  EXPECT_EQ(root.value(QStringLiteral("SupportedUriSchemes")).toStringList(),
            QStringList{QStringLiteral("file")});
  EXPECT_TRUE(root.value(QStringLiteral("CanQuit")).toBool());
  EXPECT_TRUE(root.value(QStringLiteral("CanRaise")).toBool());
  EXPECT_FALSE(root.value(QStringLiteral("HasTrackList")).toBool());
  EXPECT_TRUE(client_->PlayerProperty("CanControl").toBool());
}

TEST_F(MediaControlsTest, BeforeTheFirstSongThereIsNoTrackAndNothingToSeek) {
  EXPECT_EQ(client_->Status(), "Stopped");
  EXPECT_TRUE(client_->Metadata().isEmpty());
  EXPECT_EQ(client_->Position(), 0);
  EXPECT_FALSE(client_->PlayerProperty("CanSeek").toBool());
  EXPECT_TRUE(client_->PlayerProperty("CanPlay").toBool());  // the selected file
  EXPECT_TRUE(client_->PlayerProperty("CanPause").toBool());
  // Seek and SetPosition with no song change nothing and raise nothing.
  EXPECT_EQ(Player("Seek", {qlonglong{5 * kSecond}}).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(
      Player("SetPosition", {QVariant::fromValue(QDBusObjectPath(kMprisNoTrack)), qlonglong{0}})
          .type(),
      QDBusMessage::ReplyMessage);
  EXPECT_TRUE(boxes_.Shown().empty());
  // Nothing selected: nothing to play.
  form_->FileListBox1->SetItemIndex(-1);
  EXPECT_FALSE(client_->PlayerProperty("CanPlay").toBool());
  Player("Play");
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpNotReady);
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(MediaControlsTest, PlayPauseAndStopGoAsSpaceAndTheButtonsGo) {
  Player("Play");
  EXPECT_EQ(client_->Status(), "Playing");
  EXPECT_EQ(form_->Panel1->text().toStdString(), tree_.Path("start/a.mid") + "  ");
  Tick();
  device_->Advance(12 * kSecond);
  Tick();

  // Pause holds the position, whatever the clock does, and the loop leaves the song alone.
  Player("Pause");
  EXPECT_EQ(client_->Status(), "Paused");
  EXPECT_EQ(form_->windowTitle().toStdString(), "Tessivo...Paused  [MaxPoly: 1 ]");
  EXPECT_EQ(client_->Position(), 12 * kSecond);
  device_->Advance(60 * kSecond);
  Tick();
  Tick();
  EXPECT_EQ(client_->Status(), "Paused");
  EXPECT_EQ(client_->Position(), 12 * kSecond);
  EXPECT_EQ(form_->FileListBox1->ItemIndex(), 0);
  Player("Pause");  // paused already: no change
  EXPECT_EQ(client_->Status(), "Paused");

  // Play resumes where it was.
  Player("Play");
  EXPECT_EQ(client_->Status(), "Playing");
  EXPECT_EQ(form_->windowTitle().toStdString(), "Tessivo...Playing  [MaxPoly: 1 ]");
  device_->Advance(kSecond);
  EXPECT_EQ(client_->Position(), 13 * kSecond);
  Player("Play");  // playing already: not started again
  EXPECT_EQ(device_->loads, 1);
  EXPECT_EQ(client_->Position(), 13 * kSecond);

  Player("PlayPause");
  EXPECT_EQ(client_->Status(), "Paused");
  Player("PlayPause");
  EXPECT_EQ(client_->Status(), "Playing");
  EXPECT_EQ(client_->Position(), 13 * kSecond);

  // Stop is the Stop button: the loop does not go on to the next file.
  Player("Stop");
  EXPECT_EQ(client_->Status(), "Stopped");
  Tick();
  Tick();
  EXPECT_EQ(client_->Status(), "Stopped");
  EXPECT_EQ(form_->FileListBox1->ItemIndex(), 0);
  EXPECT_EQ(form_->windowTitle().toStdString(), "Tessivo...Stopped  [MaxPoly: 1 ]");
  Player("Pause");  // nothing to pause
  EXPECT_EQ(client_->Status(), "Stopped");

  // From stopped, PlayPause is a press of Play: the selected song from its start.
  Player("PlayPause");
  EXPECT_EQ(client_->Status(), "Playing");
  EXPECT_EQ(client_->Position(), 0);
  EXPECT_EQ(device_->loads, 2);
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(MediaControlsTest, MetadataNamesTheSongThePlayerHolds) {
  // Windows-1252, padded as some sequencers pad it.
  constexpr char kPaddedName[] = "  Caf\xE9 au lait\0";
  tree_.File("names/d \xC3\xA9t\xC3\xA9.mid", SongOf(5, {kPaddedName, sizeof kPaddedName - 1}));
  // A RIFF MIDI file's own title and artist come before the track name, in the encoding it
  // names for them.
  const auto riff = [](std::string_view title, std::string_view artist, std::string_view encoding) {
    const std::string song = SongOf(7, "Track Name");
    Bytes info{'I', 'N', 'F', 'O'};
    testing::Append(info, testing::RiffChunk("INAM", Bytes(title.begin(), title.end())));
    testing::Append(info, testing::RiffChunk("IART", Bytes(artist.begin(), artist.end())));
    if (!encoding.empty()) {
      testing::Append(info, testing::RiffChunk("IENC", Bytes(encoding.begin(), encoding.end())));
    }
    const Bytes file =
        testing::RiffForm("RMID", {testing::RiffChunk("data", Bytes(song.begin(), song.end())),
                                   testing::RiffChunk("LIST", info)});
    return std::string(file.begin(), file.end());
  };
  tree_.File("names/own.rmi", riff("Bl\xC3\xB6wn", "Bj\xC3\xB6rn", "utf-8"));
  tree_.File("names/latin.rmi", riff("Bl\xF6wn", "", ""));
  const struct {
    const char* file;
    const char* title;
    qlonglong length;
    const char* artist = "";
  } cases[] = {
      {"start/a.mid", "First Song", 60 * kSecond},
      {"start/b.mid", "b.mid", 20 * kSecond},  // no name of its own: the file's
      {"names/d \xC3\xA9t\xC3\xA9.mid", "Caf\xC3\xA9 au lait", 5 * kSecond},
      {"names/own.rmi", "Bl\xC3\xB6wn", 7 * kSecond, "Bj\xC3\xB6rn"},
      {"names/latin.rmi", "Bl\xC3\xB6wn", 7 * kSecond},  // as the song's text is read
  };
  std::set<QString> track_ids;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string relative = c.file;
    ASSERT_EQ(Player("OpenUri", {Url(relative)}).type(), QDBusMessage::ReplyMessage);
    const QVariantMap metadata = client_->Metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString().toStdString(), c.title);
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")).toStringList().join(',').toStdString(),
              c.artist);
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), c.length);
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).metaType(),
              QMetaType::fromType<qlonglong>());
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:url")).toString(), Url(relative));
    const QString id =
        metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    // The application's own path: /org/mpris is the interface's.
    EXPECT_FALSE(id.isEmpty() || id.startsWith(QStringLiteral("/org/mpris"))) << id.toStdString();
    track_ids.insert(id);
  }
  EXPECT_EQ(track_ids.size(), std::size(cases));
  EXPECT_EQ(Url("names/d \xC3\xA9t\xC3\xA9.mid").toStdString(),
            "file://" + tree_.Path("names") + "/d%20%C3%A9t%C3%A9.mid");
}

TEST_F(MediaControlsTest, SeekAndSetPositionMoveTheSongAndSayWhereTo) {
  Player("Play");
  Tick();
  device_->Advance(2 * kSecond);
  Tick();
  TakeSeeks();

  Player("Seek", {5 * kSecond});
  EXPECT_EQ(client_->Position(), 7 * kSecond);
  EXPECT_EQ(form_->Panel2->text().toStdString(), "00:07 / 01:00");  // the window at once
  Player("Seek", {-100 * kSecond});
  EXPECT_EQ(client_->Position(), 0);
  EXPECT_EQ(TakeSeeks(), (std::vector<qlonglong>{7 * kSecond, 0}));

  const QVariant track = QVariant::fromValue(QDBusObjectPath(client_->TrackId()));
  Player("SetPosition", {track, 30 * kSecond});
  EXPECT_EQ(client_->Position(), 30 * kSecond);
  EXPECT_EQ(TakeSeeks(), std::vector<qlonglong>{30 * kSecond});
  // Another track's id, a place before the start or past the end: nothing moves.
  const QVariant other = QVariant::fromValue(QDBusObjectPath(QStringLiteral("/io/github/x/1")));
  Player("SetPosition", {other, 10 * kSecond});
  Player("SetPosition", {track, qlonglong{-1}});
  Player("SetPosition", {track, 60 * kSecond + 1});
  EXPECT_EQ(client_->Position(), 30 * kSecond);
  EXPECT_TRUE(TakeSeeks().empty());
  EXPECT_EQ(client_->Status(), "Playing");

  // The arrow keys move the song too, and the panel hears of it.
  Key(Qt::Key_Right);
  EXPECT_EQ(TakeSeeks(), std::vector<qlonglong>{35 * kSecond});

  // A seek while paused stays paused there.
  Player("Pause");
  Player("Seek", {kSecond});
  EXPECT_EQ(client_->Status(), "Paused");
  EXPECT_EQ(client_->Position(), 36 * kSecond);
  Player("Play");

  // Past the end the song ends there, and the next file follows as it would have.
  Player("Seek", {100 * kSecond});
  EXPECT_EQ(client_->Status(), "Stopped");
  Tick();
  EXPECT_EQ(client_->Status(), "Playing");
  EXPECT_EQ(form_->FileListBox1->ItemIndex(), 1);
  EXPECT_EQ(client_->Metadata().value(QStringLiteral("xesam:url")).toString(), Url("start/b.mid"));
}

TEST_F(MediaControlsTest, NextAndPreviousPressTheButtons) {
  Player("Play");
  Tick();
  EXPECT_TRUE(client_->PlayerProperty("CanGoNext").toBool());
  EXPECT_FALSE(client_->PlayerProperty("CanGoPrevious").toBool());
  const QString first_track = client_->TrackId();

  // As the Next button: the next file is selected and the loop starts it.
  Player("Next");
  EXPECT_EQ(form_->FileListBox1->ItemIndex(), 1);
  EXPECT_EQ(form_->Panel1->text().toStdString(), tree_.Path("start/b.mid") + "  ");
  Tick();
  EXPECT_EQ(client_->Status(), "Playing");
  EXPECT_EQ(client_->Metadata().value(QStringLiteral("xesam:url")).toString(), Url("start/b.mid"));
  EXPECT_NE(client_->TrackId(), first_track);
  EXPECT_TRUE(client_->PlayerProperty("CanGoNext").toBool());
  EXPECT_TRUE(client_->PlayerProperty("CanGoPrevious").toBool());

  Player("Next");
  Tick();
  EXPECT_EQ(form_->FileListBox1->ItemIndex(), 2);
  EXPECT_FALSE(client_->PlayerProperty("CanGoNext").toBool());
  // On the last file, as the button there: the song stops and nothing follows.
  Player("Next");
  EXPECT_EQ(client_->Status(), "Stopped");
  Tick();
  Tick();
  EXPECT_EQ(client_->Status(), "Stopped");
  EXPECT_EQ(form_->FileListBox1->ItemIndex(), 2);

  Player("Previous");
  Tick();
  EXPECT_EQ(form_->FileListBox1->ItemIndex(), 1);
  EXPECT_EQ(client_->Status(), "Playing");
  EXPECT_EQ(client_->Metadata().value(QStringLiteral("xesam:url")).toString(), Url("start/b.mid"));
  EXPECT_TRUE(boxes_.Shown().empty());
}

// A message box holds the window until the user closes it; the caller must not wait for that.
TEST_F(MediaControlsTest, AnErrorIsShownOnlyOnceTheCallerHasItsAnswer) {
  static testing::ChildProcess* caller = nullptr;
  static std::optional<int> caller_exit;
  static std::string shown;
  shown.clear();
  caller_exit.reset();
  SetExceptionDisplay([](const std::exception& error) {
    shown = error.what();
    caller_exit = caller->WaitFor(std::chrono::seconds(3));
  });
  tree_.File("start/c.mid", "RIFF, not a song");
  form_->FileListBox1->SetItemIndex(2);
  // A caller in a process of its own, as a desktop panel is.
  testing::ChildProcess send;
  caller = &send;
  ASSERT_TRUE(send.Start({"dbus-send", "--session", "--print-reply",
                          "--dest=org.mpris.MediaPlayer2.tessivo", "/org/mpris/MediaPlayer2",
                          "org.mpris.MediaPlayer2.Player.Play"}));
  ASSERT_TRUE(testing::ProcessUntil([] { return !shown.empty(); }));
  // The player's own error for that file, as a press of Play shows.
  EXPECT_EQ(shown,
            "Cannot play \"" + tree_.Path("start/c.mid") + "\": it is not a Standard MIDI File.");
  EXPECT_EQ(caller_exit, 0);
}

// The buttons would say "No MCI device open"; a panel's command has no one to say it to.
TEST_F(MediaControlsTest, CommandsWithNoSongOpenShowNoMessage) {
  SetExceptionDisplay(nullptr);
  for (const char* method : {"Next", "Previous", "Stop", "Pause", "Seek"}) {
    SCOPED_TRACE(method);
    form_->FileListBox1->SetItemIndex(std::string(method) == "Previous" ? 0 : 2);
    const QVariantList arguments =
        std::string(method) == "Seek" ? QVariantList{qlonglong{kSecond}} : QVariantList{};
    EXPECT_EQ(Player(method, arguments).type(), QDBusMessage::ReplyMessage);
    Deliver();
    EXPECT_EQ(form_->MediaPlayer1->Mode(), mpNotReady);
  }
  EXPECT_TRUE(boxes_.Shown().empty());
  // With a file to go to, Next plays it.
  form_->FileListBox1->SetItemIndex(0);
  Player("Next");
  EXPECT_EQ(form_->FileListBox1->ItemIndex(), 1);
  EXPECT_EQ(client_->Status(), "Playing");
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(MediaControlsTest, VolumeIsTheKeysLevel) {
  Player("Play");
  EXPECT_DOUBLE_EQ(client_->PlayerProperty("Volume").toDouble(), 1.0);
  const struct {
    double set;
    double volume;
    const char* shown;
  } cases[] = {
      {0.5, 0.5, "Volume 50 %"},  {1.234, 1.23, "Volume 123 %"},
      {3.0, 2.0, "Volume 200 %"},  // as loud as the keys go
      {-1.0, 0.0, "Volume 0 %"},  {0.8, 0.8, "Volume 80 %"},
  };
  const auto* label = form_->findChild<WindowOverlay*>();
  ASSERT_NE(label, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    const QDBusMessage reply = client_->Set(kMprisPlayerInterface, "Volume", c.set);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    Deliver();
    EXPECT_DOUBLE_EQ(client_->PlayerProperty("Volume").toDouble(), c.volume);
    EXPECT_DOUBLE_EQ(device_->Volume(), c.volume);
    EXPECT_EQ(label->Text().toStdString(), c.shown);
  }
  // The level is kept where the keys keep it.
  EXPECT_EQ(
      PlayerLevel::Read(QString::fromStdString(tree_.Path("config/tessivo/player.conf"))).percent,
      80);
  // The keys and the bus share it: a key steps from the level the bus set, a mute is 0.
  Key(Qt::Key_Plus, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(client_->PlayerProperty("Volume").toDouble(), 0.9);
  Key(Qt::Key_M);
  EXPECT_DOUBLE_EQ(client_->PlayerProperty("Volume").toDouble(), 0.0);
  client_->Set(kMprisPlayerInterface, "Volume", 0.9);  // unmutes
  Deliver();
  EXPECT_DOUBLE_EQ(device_->Volume(), 0.9);
  EXPECT_FALSE(
      PlayerLevel::Read(QString::fromStdString(tree_.Path("config/tessivo/player.conf"))).muted);
}

TEST_F(MediaControlsTest, RateIsTheTempoWithinItsRangeAndZeroPauses) {
  Player("Play");
  EXPECT_DOUBLE_EQ(client_->PlayerProperty("Rate").toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(client_->PlayerProperty("MinimumRate").toDouble(), 0.25);
  EXPECT_DOUBLE_EQ(client_->PlayerProperty("MaximumRate").toDouble(), 4.0);
  TakeChanges();
  client_->Set(kMprisPlayerInterface, "Rate", 0.5);
  Deliver();
  EXPECT_DOUBLE_EQ(client_->PlayerProperty("Rate").toDouble(), 0.5);
  EXPECT_DOUBLE_EQ(Latest(TakeChanges(), "Rate").toDouble(), 0.5);
  EXPECT_EQ(form_->MediaPlayer1->Tempo(), 50);
  // The song's own clock: two seconds at half speed are one second of the song.
  device_->Advance(2 * kSecond);
  Deliver();
  EXPECT_EQ(client_->Position(), 1'000'000);
  EXPECT_EQ(client_->Status(), "Playing");
  client_->Set(kMprisPlayerInterface, "Rate", 10.0);
  Deliver();
  EXPECT_DOUBLE_EQ(client_->PlayerProperty("Rate").toDouble(), 4.0);
  client_->Set(kMprisPlayerInterface, "Rate", 0.0);
  Deliver();
  EXPECT_EQ(client_->Status(), "Paused");
  EXPECT_DOUBLE_EQ(client_->PlayerProperty("Rate").toDouble(), 4.0);
}

TEST_F(MediaControlsTest, PropertiesChangedTellsEachChangeOnce) {
  Player("Play");
  std::vector<QVariantMap> changes = TakeChanges();
  ASSERT_EQ(changes.size(), 1u);  // opening and playing reach the panel as one change
  EXPECT_EQ(changes[0].value(QStringLiteral("PlaybackStatus")).toString(), "Playing");
  EXPECT_EQ(MprisClient::AsMap(changes[0].value(QStringLiteral("Metadata")))
                .value(QStringLiteral("xesam:title"))
                .toString(),
            "First Song");
  EXPECT_TRUE(changes[0].value(QStringLiteral("CanSeek")).toBool());
  EXPECT_FALSE(changes[0].contains(QStringLiteral("Position")));  // never told: it runs on
  EXPECT_TRUE(client_->invalidated.back().isEmpty());

  // Ticks and a pause on a paused song change nothing, and nothing is told.
  Tick();
  Tick();
  Player("Pause");
  TakeChanges();
  Player("Pause");
  Tick();
  EXPECT_TRUE(TakeChanges().empty());

  // The keys' changes are told as the bus's are.
  Key(Qt::Key_Space);
  changes = TakeChanges();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].value(QStringLiteral("PlaybackStatus")).toString(), "Playing");
  Key(Qt::Key_Minus);
  changes = TakeChanges();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_DOUBLE_EQ(changes[0].value(QStringLiteral("Volume")).toDouble(), 0.9);

  // The next file: a new track, and a list on which there is now a file before.
  Player("Next");
  Tick();
  changes = TakeChanges();
  EXPECT_EQ(
      MprisClient::AsMap(Latest(changes, "Metadata")).value(QStringLiteral("xesam:url")).toString(),
      Url("start/b.mid"));
  EXPECT_TRUE(Latest(changes, "CanGoPrevious").toBool());
  EXPECT_EQ(Latest(changes, "PlaybackStatus").toString(), "Playing");

  // A song that ends by itself, seen at the loop's tick: the last file follows.
  device_->Advance(20 * kSecond);
  form_->Timer1->start(1);
  ASSERT_TRUE(testing::ProcessUntil([this] {
    return MprisClient::AsMap(Latest(client_->changes, "Metadata"))
               .value(QStringLiteral("xesam:url")) == Url("start/c.mid");
  }));
  form_->Timer1->stop();
  EXPECT_FALSE(Latest(client_->changes, "CanGoNext").toBool());
}

// The panel's loop and shuffle toggles are the keys R and S and the player's menu: one state,
// told to the panel whichever changed it, and kept.
TEST_F(MediaControlsTest, LoopStatusAndShuffleAreTheSessionsRepeatAndShuffle) {
  EXPECT_EQ(client_->PlayerProperty("LoopStatus").toString(), "None");
  EXPECT_FALSE(client_->PlayerProperty("Shuffle").toBool());
  TakeChanges();
  const QString config = QString::fromStdString(tree_.Path("config/tessivo/player.conf"));

  const struct {
    const char* status;
    RepeatMode repeat;
    const char* shown;
  } statuses[] = {{"Playlist", RepeatMode::kAll, "Repeat all"},
                  {"Track", RepeatMode::kOne, "Repeat one"},
                  {"None", RepeatMode::kOff, "Repeat off"}};
  for (const auto& c : statuses) {
    SCOPED_TRACE(c.status);
    const QDBusMessage reply =
        client_->Set(kMprisPlayerInterface, "LoopStatus", QString::fromLatin1(c.status));
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const std::vector<QVariantMap> changes = TakeChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].value(QStringLiteral("LoopStatus")).toString(), c.status);
    EXPECT_EQ(form_->Session().Repeat(), c.repeat);
    EXPECT_EQ(PlayOrder::Read(config).repeat, c.repeat);
    EXPECT_EQ(Notice(), c.shown);
  }
  // A status the interface does not have changes nothing.
  client_->Set(kMprisPlayerInterface, "LoopStatus", QStringLiteral("Forever"));
  EXPECT_EQ(client_->PlayerProperty("LoopStatus").toString(), "None");
  EXPECT_TRUE(TakeChanges().empty());

  EXPECT_EQ(client_->Set(kMprisPlayerInterface, "Shuffle", true).type(),
            QDBusMessage::ReplyMessage);
  std::vector<QVariantMap> changes = TakeChanges();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0].value(QStringLiteral("Shuffle")).toBool());
  EXPECT_TRUE(PlayOrder::Read(config).shuffle);
  EXPECT_EQ(Notice(), "Shuffle on");

  // The keys change the same state, and the panel is told.
  Key(Qt::Key_R);
  Key(Qt::Key_S);
  changes = TakeChanges();
  EXPECT_EQ(Latest(changes, "LoopStatus").toString(), "Playlist");
  EXPECT_FALSE(Latest(changes, "Shuffle").toBool());
  EXPECT_EQ(client_->PlayerProperty("LoopStatus").toString(), "Playlist");
  EXPECT_FALSE(client_->PlayerProperty("Shuffle").toBool());
}

TEST_F(MediaControlsTest, OpenUriOpensAsTheCommandLineDoes) {
  tree_.File("other/song.mid", SongOf(30, "Elsewhere"));
  tree_.File("other/notes.txt", "not a song");
  tree_.Folder("folder");
  tree_.File("folder/x.mid", SongOf(3));

  // A song: its folder is listed, the song selected and played.
  EXPECT_EQ(Player("OpenUri", {Url("other/song.mid")}).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(form_->FileListBox1->Directory(), tree_.Path("other"));
  EXPECT_EQ(form_->FileListBox1->FileName(), tree_.Path("other/song.mid"));
  EXPECT_EQ(client_->Status(), "Playing");

  // A folder: listed, and the song plays on.
  EXPECT_EQ(Player("OpenUri", {Url("folder")}).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(form_->DirectoryListBox1->Directory(), tree_.Path("folder"));
  EXPECT_EQ(client_->Status(), "Playing");
  EXPECT_TRUE(boxes_.Shown().empty());

  // Not a song: named in a message, as on the command line, once the caller has its answer.
  EXPECT_EQ(client_->Player("OpenUri", {Url("other/notes.txt")}).type(),
            QDBusMessage::ReplyMessage);
  Deliver();
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_NE(boxes_.Shown().front().text.find("notes.txt"), std::string::npos);
  EXPECT_EQ(form_->DirectoryListBox1->Directory(), tree_.Path("folder"));

  // Not a local file: an error for the caller, and nothing moves.
  for (const char* uri : {"http://example.org/song.mid", "file://elsewhere/song.mid", "song.mid"}) {
    const QDBusMessage reply = Player("OpenUri", {QString::fromLatin1(uri)});
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << uri;
    EXPECT_EQ(reply.errorName().toStdString(), "org.freedesktop.DBus.Error.NotSupported") << uri;
  }
  EXPECT_EQ(form_->DirectoryListBox1->Directory(), tree_.Path("folder"));
  EXPECT_EQ(boxes_.Shown().size(), 1u);
}

// A URI of 1 to 10 MB stalled the window for 4 to 10 s.
TEST_F(MediaControlsTest, OpenUriRefusesAURIOver64KiBAtOnce) {
  tree_.File("other/song.mid", SongOf(3));
  const QString song = Url("other/song.mid");
  // Padded with escaped slashes, which a path may repeat: at the limit it still opens.
  const auto padded = [&](std::size_t size) {
    QString uri = song;
    uri.insert(7, QString("%2F").repeated(static_cast<qsizetype>((size - song.size()) / 3)));
    while (static_cast<std::size_t>(uri.size()) < size) uri.insert(7, '/');
    return uri;
  };
  for (const std::size_t size : {kMaxUriBytes + 1, std::size_t{10} << 20}) {
    SCOPED_TRACE(size);
    const QDBusMessage reply = Player("OpenUri", {padded(size)});
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName().toStdString(), "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_LT(reply.errorMessage().size(), 100);
    Deliver();
  }
  EXPECT_TRUE(boxes_.Shown().empty());
  EXPECT_NE(form_->FileListBox1->Directory(), tree_.Path("other"));

  // Slashes repeated are one: the song itself, named by a URI at the limit.
  const QString at_limit = padded(kMaxUriBytes);
  ASSERT_EQ(static_cast<std::size_t>(at_limit.size()), kMaxUriBytes);
  EXPECT_EQ(Player("OpenUri", {at_limit}).type(), QDBusMessage::ReplyMessage);
  Deliver();
  EXPECT_EQ(form_->FileListBox1->FileName(), tree_.Path("other/song.mid"));
}

TEST_F(MediaControlsTest, RaiseBringsTheWindowBackAndQuitClosesIt) {
  form_->showMinimized();
  Deliver();
  ASSERT_TRUE(form_->isMinimized());
  EXPECT_EQ(client_->Root("Raise").type(), QDBusMessage::ReplyMessage);
  EXPECT_FALSE(form_->isMinimized());
  EXPECT_TRUE(form_->isVisible());

  Player("Play");
  const QDBusMessage reply = client_->Root("Quit");
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
  Deliver();
  // Closed as by its close button: the song stopped, the settings written.
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpNotReady);
  EXPECT_EQ(testing::ReadBytes(tree_.Path("start/kelv.cfg")).size(), 10'240u);
}

TEST_F(MediaControlsTest, ASecondWindowTakesAnInstanceName) {
  const QDBusConnection other = QDBusConnection::connectToBus(
      testing::PrivateBusAddress(), QStringLiteral("tessivo-test-second-window"));
  {
    const std::unique_ptr<MediaControls> second = PublishMediaControls(*form_, other);
    ASSERT_NE(second, nullptr);
    const std::string expected = "org.mpris.MediaPlayer2.tessivo.instance" +
                                 std::to_string(QCoreApplication::applicationPid());
    EXPECT_EQ(second->ServiceName().toStdString(), expected);
    EXPECT_TRUE(client_->NameHasOwner(QString::fromStdString(expected)));
  }
  // Gone with its window.
  EXPECT_FALSE(client_->Names().join(' ').contains(QStringLiteral(".instance")));
  QDBusConnection::disconnectFromBus(other.name());
}

TEST_F(MediaControlsTest, AFileHandedOverPlaysInTheRunningWindow) {
  tree_.File("other/song.mid", SongOf(30));
  // The second start waits for its answer; the window, in this process, answers meanwhile.
  std::future<bool> handed = std::async(std::launch::async, [this] {
    return HandOverToRunningWindow(client_->Connection(), tree_.Path("other/song.mid"));
  });
  ASSERT_TRUE(testing::ProcessUntil(
      [&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_TRUE(handed.get());
  Deliver();
  EXPECT_EQ(form_->FileListBox1->FileName(), tree_.Path("other/song.mid"));
  EXPECT_EQ(client_->Status(), "Playing");

  // With no window on the bus there is no one to hand over to.
  controls_.reset();
  EXPECT_FALSE(HandOverToRunningWindow(client_->Connection(), tree_.Path("start/a.mid")));
  EXPECT_EQ(form_->FileListBox1->FileName(), tree_.Path("other/song.mid"));
}

// Without a session bus the window is all there is, and nobody hears of a bus.
TEST_F(MediaControlsTest, WithoutABusNothingIsPublishedAndNothingSaid) {
  static std::vector<std::string> messages;
  messages.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        messages.push_back(message.toStdString());
      });
  const QDBusConnection none(QStringLiteral("tessivo-test-no-bus"));
  EXPECT_EQ(PublishMediaControls(*form_, none), nullptr);
  EXPECT_FALSE(HandOverToRunningWindow(none, tree_.Path("start/a.mid")));
  const QDBusConnection dead = QDBusConnection::connectToBus(
      QStringLiteral("unix:path=") + QString::fromStdString(tree_.Path("no-bus")),
      QStringLiteral("tessivo-test-dead-bus"));
  EXPECT_EQ(PublishMediaControls(*form_, dead), nullptr);
  EXPECT_FALSE(HandOverToRunningWindow(dead, tree_.Path("start/a.mid")));
  QDBusConnection::disconnectFromBus(dead.name());
  qInstallMessageHandler(previous);
  EXPECT_TRUE(messages.empty()) << messages.front();
  // The window plays as ever.
  form_->MediaPlayer1->Click(btPlay);
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
}

}  // namespace
}  // namespace tessivo
