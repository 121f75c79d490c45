#include "application.h"

#include <QApplication>

#include <cstdlib>

#include "error_display.h"
#include "handle_exception.h"

namespace tessivo {

void TApplication::Initialize() {
  QApplication::setApplicationName(QString::fromUtf8(
      kApplicationTitle.data(), static_cast<qsizetype>(kApplicationTitle.size())));
  SetExceptionDisplay(&tessivo::ShowException);
}

void TApplication::CreateForm(TForm1*& form, MidiBufferAllocator allocate) {
  form_ = std::make_unique<TForm1>(allocate);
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
  QApplication::exec();
}

void TApplication::ShowException(const std::exception& error) {
  tessivo::ShowException(error);
}

TApplication::~TApplication() {
  if (Form1 == form_.get()) Form1 = nullptr;
}

}  // namespace tessivo
