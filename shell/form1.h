#pragma once
// The main window: every control comes from resources/form1.ui; the handlers are named after
// the control and the event they serve.

#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "channel_rows.h"
#include "folder_watch.h"
#include "ui_form1.h"

namespace tessivo {

class ListBoxLines;
class IndicatorPanel;
class ChannelRowWidgets;
class DeviceChoice;
class WindowKeys;
class PlaybackSession;
class WindowPlayer;
class SongDrop;
class RowToolTips;
class SongCards;
class SongCardTips;
class SongPractice;
class SongViewWindow;
class WindowOverlay;

// Allocates Song.MidiFileBuffer; false when the memory is not there.
using MidiBufferAllocator = bool (*)();

// What a window is built with besides its description. The program leaves all of it empty;
// tests give a device of their own and a private place for the player's choice, so that a
// window under test never reaches the synthesizer, the sound server or the user's files.
struct FormSetup {
  MidiBufferAllocator allocate = nullptr;  // empty: the real allocation (tests make it fail)
  // Where MediaPlayer1 finds its device; empty: the user's choice, from the player's menu.
  TMediaPlayer::DeviceSource device_source;
  // Where the user's choice is kept; empty: the user's configuration folder.
  QString player_choice_path;
};

enum class TCloseAction { None, Hide, Free, Minimize };

// Long enough for any Linux path; the folder the program started in, where "kelv.cfg" lives.
inline constexpr std::size_t kStartDirectorySize = 4096;
extern std::array<char, kStartDirectorySize> StartDirectory;

class TForm1 : public QWidget, public Ui::Form1Description {
  Q_OBJECT

 public:
  explicit TForm1(FormSetup setup = {});
  ~TForm1() override;

  void FormCreate(QObject* Sender);
  // FormCreate found no memory for the song: the window must not be shown, and the program
  // ends with code 1 once everything it started has stopped.
  bool StartFailed() const { return start_failed_; }
  void FormClose(QObject* Sender, TCloseAction& Action);

  void DriveComboBox1Change(QObject* Sender);
  void DirectoryListBox1Change(QObject* Sender);
  void Timer1Timer(QObject* Sender);
  void MediaPlayer1Click(QObject* Sender, TMPBtnType Button, bool& DoDefault);
  void MediaPlayer1Notify(QObject* Sender);

  // flag 0 loads "kelv.cfg" into the lists, any other value saves the lists into it.
  void StoreSettings(std::uint8_t flag);

  // A folder or a song file from outside the lists (the command line, a drop), as an absolute
  // path: the three lists show the folder; a song file is selected there and played as a press
  // of Play plays it. A path that is neither throws UnplayablePath before anything moves.
  void OpenPath(const std::string& path);
  // Enter or a double-click on the file list: Play for the selected file; nothing when none is.
  void PlaySelectedFile();

  // Sets the window caption exactly as given; the toolkit's "[*]" mark is not interpreted.
  void SetCaption(std::string_view text);

  // The playback session: what every view of the player (the keys, the song view, the
  // desktop's media controls) sends its commands to.
  PlaybackSession& Session() const { return *session_; }
  // The open song's tempo, transposition, loop and place, kept per song.
  SongPractice& Practice() const { return *practice_; }

  // Runs `action` once the window has been painted the first time (at once, posted, when it
  // has been): for what the window's first appearance need not wait for.
  void RunAfterFirstPaint(std::function<void()> action);

  // Shows `text` for a moment inside the window, clear of the player buttons and the standard
  // indicator (window_overlay.h): the level a key set, news that needs no answer.
  void ShowNotice(const QString& text);

  // The text panel and the picture of channel row r (0..15).
  QLabel* RowPanel(int row) const { return row_panels_[row]; }
  QLabel* RowImage(int row) const { return row_images_[row]; }
  // The channel rows' tooltips, and the file list's.
  RowToolTips& RowTips() const { return *row_tooltips_; }
  SongCardTips& FileTips() const { return *song_card_tips_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool painted_ = false;
  friend class WindowPlayer;  // carries out the session's commands on the loop and the player

  // The playback loop's parts of creating and closing the window (player_hooks.cpp).
  void ConnectPlayer();
  void ArmPlayer();
  void StopPlayerOnClose();
  // The playback loop's sequences (playback_loop.cpp).
  void ShowSelectedFile();
  void ShowNoPlayback();
  void OpenAndPlay();
  void RearmPlayer();
  void StepSelection(int step);
  void ShowPlayPlace();
  void StartFollowing();
  // What follows the song that plays, made ready ahead (song_following.cpp).
  void QueueFollowing();
  void SongFollowed();
  // The session and the player's news for it (player_hooks.cpp).
  void ConnectSession();
  void ConnectPractice();
  // Pause, seek, level, repeat and shuffle from the keyboard (player_keys.cpp).
  void ConnectPlayerKeys();
  void BindPlayerKeys(WindowKeys& keys);
  // Tempo, transposition and the loop from the keyboard (practice_hooks.cpp).
  void BindPracticeKeys(WindowKeys& keys);
  QString PlayerConfigPath() const;
  // The song view, a window of its own (song_view_hooks.cpp).
  void ConnectSongView();
  void ToggleSongView();
  void OpenSongView();
  // Keys, the double-click, drops and the first focus (open_path.cpp).
  void ConnectInput();
  void ShowFolder(const std::string& folder);
  std::string SongMask() const;

  FormSetup setup_;
  // The lists made by setupUi add their folders' watches once the window has been painted.
  std::unique_ptr<FolderWatch::Hold> watches_held_ = std::make_unique<FolderWatch::Hold>();
  bool start_failed_ = false;
  std::array<QLabel*, kChannelRowCount> row_panels_{};
  std::array<QLabel*, kChannelRowCount> row_images_{};
  std::unique_ptr<ListBoxLines> list_box_lines_;
  std::unique_ptr<IndicatorPanel> indicator_panel_;
  std::unique_ptr<ChannelRowWidgets> channel_rows_;
  std::unique_ptr<DeviceChoice> device_choice_;
  std::unique_ptr<WindowKeys> keys_;
  std::unique_ptr<SongDrop> drop_;
  std::unique_ptr<PlaybackSession> session_;
  std::unique_ptr<WindowPlayer> window_player_;
  std::unique_ptr<SongPractice> practice_;
  WindowOverlay* overlay_ = nullptr;           // a child widget of the window
  std::unique_ptr<SongViewWindow> song_view_;  // made when first opened
  std::unique_ptr<SongCards> song_cards_;
  std::unique_ptr<SongCardTips> song_card_tips_;
  // Last: it reads the rows and the device choice until it is gone.
  std::unique_ptr<RowToolTips> row_tooltips_;
};

// The keys of the player, as the player's menu lists them.
QString KeyboardShortcutsText();

// The main window of the program, once created.
extern TForm1* Form1;

}  // namespace tessivo
