/*
 * Asks a window that already runs, over the bus, to open a path and then to come forward.
 */
#include "hand_over.h"

#include <QDBusMessage>
#include <QString>

#include "file_uri.h"
#include "mpris_names.h"

namespace tessivo {
namespace {

QDBusMessage Call(const QDBusConnection& bus, const char* interface, const char* method,
                  const QVariantList& arguments = {}) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kMprisServiceName), QString::fromLatin1(kMprisObjectPath),
      QString::fromLatin1(interface), QString::fromLatin1(method));
  call.setArguments(arguments);
  // No window is started for the name: without one, this start is the window.
  call.setAutoStartService(false);
  return bus.call(call, QDBus::Block, kHandOverTimeoutMs);
}

}  // namespace

bool HandOverToRunningWindow(const QDBusConnection& bus, const std::string& path) {
  if (!bus.isConnected()) return false;
  const QDBusMessage opened =
      Call(bus, kMprisPlayerInterface, "OpenUri", {QString::fromLatin1(PathToFileUri(path))});
  // An error reply or a timeout is a message of another type; the caller then opens its own
  // window.
  if (opened.type() != QDBusMessage::ReplyMessage) return false;
  // The path is delivered by now, so this result is ignored: returning false would open a second
  // window for it.
  Call(bus, kMprisRootInterface, "Raise");
  return true;
}

}  // namespace tessivo
