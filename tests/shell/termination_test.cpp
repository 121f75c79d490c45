// A signal closes the window as its close button does, whatever box, dialog or menu is open.
#include "termination.h"

#include <signal.h>

#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <stdexcept>

#include "error_display.h"
#include "form_fixture.h"

namespace tessivo {
namespace {

// Each opens what it names over the window and returns once it has gone.
struct OpenBox {
  const char* name;
  int open_windows;  // dialogs and menus on show once it is all up
  std::function<void(QWidget* window)> open;
};

void ModalBox(QWidget* window) {
  QMessageBox box(QMessageBox::Information, "Keyboard shortcuts", KeyboardShortcutsText(),
                  QMessageBox::Ok, window);
  box.exec();
}

const OpenBox kBoxes[] = {
    {"a modal message box", 1, &ModalBox},
    {"the error display's box", 1,
     [](QWidget*) { ShowException(std::runtime_error("Cannot play \"x.mid\".")); }},
    {"a file dialog", 1,
     [](QWidget* window) {
       QFileDialog dialog(window, "SoundFont");
       dialog.setOption(QFileDialog::DontUseNativeDialog);
       dialog.exec();
     }},
    {"a context menu", 1,
     [](QWidget* window) {
       QMenu menu(window);
       menu.addAction("SoundFont");
       menu.exec(window->mapToGlobal(QPoint(700, 10)));
     }},
    {"a box over a box", 2,
     [](QWidget* window) {
       QTimer::singleShot(0, window, [window] { ModalBox(window); });
       ModalBox(window);
     }},
};

int OpenWindows() {
  int open = 0;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible() && (qobject_cast<QDialog*>(top) || qobject_cast<QMenu*>(top))) ++open;
  }
  return open;
}

struct Case {
  int signal;
  OpenBox box;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << strsignal(c.signal) << " over " << c.box.name;
}

class Termination : public testing::FormTest, public ::testing::WithParamInterface<Case> {
 protected:
  ~Termination() override {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
  }
};

// It freed the song and left the window up: every later song played with an empty display.
TEST_P(Termination, ASignalWhileAMessageBoxIsOpenClosesTheWindow) {
  Create();
  ASSERT_TRUE(form_->isVisible());
  boxes_.SetAnswering(false);
  CloseOnTermination(form_, std::chrono::milliseconds(0));
  bool raised = false;
  bool stuck = false;
  QTimer signal_when_up;
  QObject::connect(&signal_when_up, &QTimer::timeout, [&] {
    if (!raised && OpenWindows() >= GetParam().box.open_windows) {
      raised = true;
      ::raise(GetParam().signal);
    }
  });
  signal_when_up.start(10);
  // Should the signal leave something open, the test goes on rather than waiting for ever.
  QTimer give_up;
  give_up.setSingleShot(true);
  QObject::connect(&give_up, &QTimer::timeout, [&] {
    stuck = true;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top != form_ && top->isVisible()) top->close();
    }
  });
  give_up.start(10'000);

  GetParam().box.open(form_);

  EXPECT_TRUE(raised);
  EXPECT_FALSE(stuck) << "the box stayed open";
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(OpenWindows(), 0);
  // Closed as its close button closes it: the settings are written.
  EXPECT_EQ(testing::ReadBytes(tree_.Path("start/kelv.cfg")).size(), 10'240u);
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const OpenBox& box : kBoxes) cases.push_back({signal, box});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EverySignalOverEveryKindOfBox, Termination, ::testing::ValuesIn(Cases()));

}  // namespace
}  // namespace tessivo
