#include "form1.h"

#include "image_list.h"
#include "playback_session.h"
#include "window_player.h"

#include <unistd.h>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <functional>

#include "accessible_names.h"
#include "device_choice.h"
#include "error_display.h"
#include "font_map.h"
#include "handle_exception.h"
#include "row_tooltips.h"
#include "show_channels.h"
#include "song_card_tips.h"
#include "song_cards.h"
#include "song_drop.h"
#include "song_state.h"
#include "song_view_window.h"
#include "synth_effects.h"
#include "window_bindings.h"
#include "window_keys.h"
#include "window_overlay.h"

namespace tessivo {

std::array<char, kStartDirectorySize> StartDirectory{};
TForm1* Form1 = nullptr;

namespace {

// Runs what can wait once the widget it watches has been painted the first time, then goes;
// `painted` is set at that paint.
class AfterFirstPaint : public QObject {
 public:
  AfterFirstPaint(std::function<void()> action, bool* painted, QObject* parent)
      : QObject(parent), action_(std::move(action)), painted_(painted) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      *painted_ = true;
      // Posted: the paint under way finishes first.
      QTimer::singleShot(0, parent(), std::move(action_));
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> action_;
  bool* painted_;
};

constexpr std::string_view kNoBufferText = "No initialize: MidiFileBuffer !";
constexpr std::string_view kNoBufferCaption = "System Error !";

// Runs a handler of the form when `signal` fires, with the form as its Sender.
template <class Signal, class Sender>
void ConnectHandler(Sender* sender, Signal signal, TForm1* form,
                    void (TForm1::*handler)(QObject*)) {
  QObject::connect(sender, signal, form,
                   [form, handler] { RunHandler([&] { (form->*handler)(form); }); });
}

}  // namespace

TForm1::TForm1(FormSetup setup) : setup_(std::move(setup)) {
  if (setup_.allocate == nullptr) setup_.allocate = &AllocateMidiFileBuffer;
  setupUi(this);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  move(property("screenPosition").toPoint());
  MapWindowsFonts(this);

  row_panels_ = {Panel5,  Panel6,  Panel7,  Panel8,  Panel9,  Panel10, Panel11, Panel12,
                 Panel13, Panel14, Panel15, Panel16, Panel17, Panel18, Panel19, Panel20};
  row_images_ = {Image1, Image2,  Image3,  Image4,  Image5,  Image6,  Image7,  Image8,
                 Image9, Image10, Image11, Image12, Image13, Image14, Image15, Image16};

  // The position bar follows the player only; a press on it moves nothing.
  ScrollBar1->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(ScrollBar1, &QScrollBar::valueChanged, ScrollBar1,
          [this] { ScrollBar1->setEnabled(true); });

  DriveComboBox1->OnChange = [this] { DriveComboBox1Change(DriveComboBox1); };
  DirectoryListBox1->OnChange = [this] { DirectoryListBox1Change(DirectoryListBox1); };

  list_box_lines_ = std::make_unique<ListBoxLines>(ListBox1);
  indicator_panel_ = std::make_unique<IndicatorPanel>(Panel21);
  channel_rows_ = std::make_unique<ChannelRowWidgets>(row_panels_, row_images_);
  row_tooltips_ = std::make_unique<RowToolTips>(row_panels_, row_images_, *channel_rows_);
  channel_rows_->SetRequestListener([this](int row) { row_tooltips_->RowChanged(row); });
  Window.ListBox1 = list_box_lines_.get();
  Window.Panel21 = indicator_panel_.get();
  ChannelRows = channel_rows_.get();
  Window.ShowChannels = &ShowChannels;

  // Song cards come from tessivo-scan, installed beside the player.
  const std::string scan_tool =
      QFile::encodeName(QCoreApplication::applicationDirPath() + "/tessivo-scan").toStdString();
  song_cards_ =
      std::make_unique<SongCards>([scan_tool](const std::string& path, std::stop_token stop) {
        return ScanSongCard(scan_tool, path, std::move(stop));
      });
  // The player's own polyphony comes with its choice of device (ConnectPlayer).
  song_card_tips_ =
      std::make_unique<SongCardTips>(FileListBox1, *song_cards_, SynthEffects::kDefaultPolyphony);

  overlay_ = new WindowOverlay(this, {MediaPlayer1, Panel21});
  NameControlsForScreenReaders(*this);

  ConnectHandler(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  ConnectPlayer();
  ConnectSession();
  ConnectInput();
  ConnectPlayerKeys();
  ConnectSongView();
  Timer1->start();

  // The instrument pictures are rendered while the window is idle, a few at a time, so that
  // the first Play does not wait for them; only once the window has been painted, so that
  // they never hold up its first appearance. A picture needed before then renders on demand.
  auto* prepare_pictures = new QTimer(this);
  prepare_pictures->setInterval(0);
  connect(prepare_pictures, &QTimer::timeout, this, [prepare_pictures] {
    if (!ImageList1.PrepareSome()) prepare_pictures->deleteLater();
  });
  RunAfterFirstPaint([this, prepare_pictures] {
    watches_held_.reset();
    // The built-in synthesizer's module is loaded, and the synthesizer then starts with its
    // SoundFont, on threads of their own; started here, they never compete with the window's
    // first appearance, and are still ready long before a first Play. A Play before this waits
    // for the module and starts the synthesizer itself.
    if (device_choice_) device_choice_->LoadSynthesizer();
    prepare_pictures->start();
  });
}

TForm1::~TForm1() {
  if (Window.ListBox1 == list_box_lines_.get()) Window.ListBox1 = nullptr;
  if (Window.Panel21 == indicator_panel_.get()) Window.Panel21 = nullptr;
  if (ChannelRows == channel_rows_.get()) {
    ChannelRows = nullptr;
    Window.ShowChannels = nullptr;
  }
}

void TForm1::FormCreate(QObject* /*Sender*/) {
  if (!setup_.allocate()) {
    // Nothing else runs, not even a tick while the message is up.
    Timer1->stop();
    ShowMessageBox(kNoBufferText, kNoBufferCaption);
    start_failed_ = true;
    return;
  }
  // The allocation leaves MidiFileBuffer zero-filled. Of the segment tables only segment 0 is
  // read before a song is loaded; the rest is filled once the window has been painted, past
  // the segments of any song loaded by then.
  ClearSongSegments();
  RunAfterFirstPaint([] { ClearSegmentTablesPastSong(); });
  if (::getcwd(StartDirectory.data(), StartDirectory.size()) == nullptr) StartDirectory[0] = '\0';
  ArmPlayer();
  StoreSettings(0);
  for (QLabel* panel : row_panels_) panel->setText(QString());
}

void TForm1::FormClose(QObject* /*Sender*/, TCloseAction& /*Action*/) {
  StopPlayerOnClose();
  StoreSettings(1);
  if (Song.MidiFileBuffer) FreeMidiFileBuffer();
}

void TForm1::RunAfterFirstPaint(std::function<void()> action) {
  if (painted_) {
    QTimer::singleShot(0, this, std::move(action));
    return;
  }
  installEventFilter(new AfterFirstPaint(std::move(action), &painted_, this));
}

void TForm1::ShowNotice(const QString& text) {
  overlay_->Show(text);
}

void TForm1::SetCaption(std::string_view text) {
  QString caption = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
  // The toolkit would take "[*]" for its unsaved-changes mark; doubled, it shows as written.
  caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  setWindowTitle(caption);
}

void TForm1::closeEvent(QCloseEvent* event) {
  TCloseAction action = TCloseAction::Free;
  RunHandler([&] { FormClose(this, action); });
  if (action == TCloseAction::None) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace tessivo
