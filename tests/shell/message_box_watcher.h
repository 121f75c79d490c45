#pragma once
// Answers every message box the program shows, as a user pressing OK would, and keeps what it
// showed.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace tessivo::testing {

struct ShownBox {
  std::string text;
  std::string caption;
  int buttons = 0;
  bool plain_text = false;
};

class MessageBoxWatcher {
 public:
  explicit MessageBoxWatcher(std::function<void(const ShownBox&)> on_shown = {})
      : on_shown_(std::move(on_shown)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start();
  }

  const std::vector<ShownBox>& Shown() const { return shown_; }
  // While false, boxes stay up until the test answers them.
  void SetAnswering(bool answering) {
    if (answering) {
      timer_.start();
    } else {
      timer_.stop();
    }
  }
  // A modal box, or one on show that blocks nothing (the error display's, while the window is
  // up).
  static QMessageBox* ShownMessageBox() {
    if (auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return modal;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (box && box->isVisible()) return box;
    }
    return nullptr;
  }

 private:
  void Answer() {
    QMessageBox* box = ShownMessageBox();
    if (box == nullptr) return;
    ShownBox shown{box->text().toStdString(), box->windowTitle().toStdString(),
                   static_cast<int>(box->buttons().size()), box->textFormat() == Qt::PlainText};
    shown_.push_back(shown);
    if (on_shown_) on_shown_(shown);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->reject();
    }
  }

  std::function<void(const ShownBox&)> on_shown_;
  std::vector<ShownBox> shown_;
  QTimer timer_;
};

}  // namespace tessivo::testing
