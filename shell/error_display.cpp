#include "error_display.h"

#include <QMessageBox>
#include <QString>

namespace tessivo {
namespace {

QString FromBytes(std::string_view bytes) {
  // Messages carry paths, which are the system's bytes; the locale decodes them.
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

void ShowMessageBox(std::string_view text, std::string_view caption) {
  QMessageBox box(QMessageBox::Critical, FromBytes(caption), FromBytes(text), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void ShowException(const std::exception& error) {
  ShowMessageBox(error.what(), kApplicationTitle);
}

}  // namespace tessivo
