#pragma once
// File names and port names are bytes in the system's locale; the configuration file and the
// dialogs hold them as QString. Qt Core only.

#include <QString>

#include <string>

namespace tessivo {

inline QString FromLocal(const std::string& text) {
  return QString::fromLocal8Bit(text);
}
inline std::string ToLocal(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

}  // namespace tessivo
