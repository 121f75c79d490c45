#include "error_display.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include "form1.h"

namespace tessivo {
namespace {

QString FromBytes(std::string_view bytes) {
  // Messages carry paths, which are the system's bytes; the locale decodes them.
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Answers the box when its owner is hidden (closed), as if OK had been pressed.
class AnswerWhenOwnerHides : public QObject {
 public:
  explicit AnswerWhenOwnerHides(QMessageBox* box) : box_(box) {}
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Hide && box_) box_->done(QMessageBox::Ok);
    return false;
  }

 private:
  QPointer<QMessageBox> box_;
};

// The main window while it is on show.
QWidget* MainWindowOnShow() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<TForm1*>(window) && window->isVisible()) return window;
  }
  return nullptr;
}

}  // namespace

void ShowMessageBox(std::string_view text, std::string_view caption, QWidget* owner) {
  if (owner == nullptr || !owner->isVisible()) {
    QMessageBox box(QMessageBox::Critical, FromBytes(caption), FromBytes(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return;
  }
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Critical, FromBytes(caption),
                                              FromBytes(text), QMessageBox::Ok, owner);
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // A modal box would keep the window from closing; this one waits for its answer alone.
  box->setWindowModality(Qt::NonModal);
  QEventLoop answered;
  QObject::connect(box, &QDialog::finished, &answered, &QEventLoop::quit);
  AnswerWhenOwnerHides answer(box);
  const QPointer<QWidget> watched = owner;
  owner->installEventFilter(&answer);
  box->show();
  answered.exec();
  if (watched) watched->removeEventFilter(&answer);
  if (box) box->close();  // the event loop was told to end: the box goes with it
}

void ShowException(const std::exception& error) {
  ShowMessageBox(error.what(), kApplicationTitle, MainWindowOnShow());
}

}  // namespace tessivo
