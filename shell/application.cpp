#include "application.h"

#include <QApplication>
#include <csignal>

#include <cstdlib>

#include "error_display.h"
#include "handle_exception.h"

namespace tessivo {

void TApplication::Initialize() {
  QApplication::setApplicationName(QString::fromUtf8(
      kApplicationTitle.data(), static_cast<qsizetype>(kApplicationTitle.size())));
  SetExceptionDisplay(&tessivo::ShowException);
  // A write past the file-size limit fails with EFBIG, which the writer reports, instead of
  // ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
}

void TApplication::CreateForm(TForm1*& form, FormSetup setup) {
  form_ = std::make_unique<TForm1>(std::move(setup));
  form = form_.get();
  TForm1* created = form_.get();
  RunHandler([created] { created->FormCreate(created); });
  if (created->StartFailed()) {
    exit_code_ = EXIT_FAILURE;
    return;
  }
  created->show();
}

void TApplication::Run() {
  // Closed before the loop began (a signal while a box of the start was up): no window is left
  // whose closing would end the loop.
  if (form_ && form_->isHidden()) return;
  QApplication::exec();
}

void TApplication::ShowException(const std::exception& error) {
  tessivo::ShowException(error);
}

TApplication::~TApplication() {
  if (Form1 == form_.get()) Form1 = nullptr;
}

}  // namespace tessivo
