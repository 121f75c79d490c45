#pragma once
// The test's side of the private bus: a connection of its own that calls the player as a
// desktop panel would, and keeps the signals the player sends.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "mpris_names.h"

namespace tessivo::testing {

// The bus and the address the test run's own main started; empty when it has none.
const QString& PrivateBusAddress();
const std::string& WhyNoPrivateBus();

// Runs the events of this process (the player's half of every call included) until `done`
// or `ms` have passed.
inline bool ProcessUntil(const std::function<bool()>& done, int ms = 5'000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class MprisClient : public QObject {
  Q_OBJECT

 public:
  explicit MprisClient(QString service = QString::fromLatin1(kMprisServiceName))
      : connection_(QDBusConnection::connectToBus(PrivateBusAddress(), NextName())),
        service_(std::move(service)) {
    connection_.connect(service_, QString::fromLatin1(kMprisObjectPath),
                        QString::fromLatin1(kPropertiesInterface),
                        QStringLiteral("PropertiesChanged"), this,
                        SLOT(TakeChange(QString, QVariantMap, QStringList)));
    connection_.connect(service_, QString::fromLatin1(kMprisObjectPath),
                        QString::fromLatin1(kMprisPlayerInterface), QStringLiteral("Seeked"), this,
                        SLOT(TakeSeek(qlonglong)));
  }
  ~MprisClient() override { QDBusConnection::disconnectFromBus(connection_.name()); }

  QDBusConnection& Connection() { return connection_; }

  // A call that runs the events of this process while it waits, since the player may answer
  // from this process too.
  QDBusMessage Call(const char* interface, const char* method, const QVariantList& arguments = {}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service_, QString::fromLatin1(kMprisObjectPath),
                                       QString::fromLatin1(interface), QString::fromLatin1(method));
    call.setArguments(arguments);
    return connection_.call(call, QDBus::BlockWithGui, 5'000);
  }
  QDBusMessage Player(const char* method, const QVariantList& arguments = {}) {
    return Call(kMprisPlayerInterface, method, arguments);
  }
  QDBusMessage Root(const char* method) { return Call(kMprisRootInterface, method); }

  QVariant Get(const char* interface, const char* property) {
    const QDBusMessage reply =
        Call(kPropertiesInterface, "Get",
             {QString::fromLatin1(interface), QString::fromLatin1(property)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().front().value<QDBusVariant>().variant();
  }
  QVariant PlayerProperty(const char* property) { return Get(kMprisPlayerInterface, property); }
  QVariantMap GetAll(const char* interface) {
    const QDBusMessage reply =
        Call(kPropertiesInterface, "GetAll", {QString::fromLatin1(interface)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return qdbus_cast<QVariantMap>(reply.arguments().front());
  }
  QDBusMessage Set(const char* interface, const char* property, const QVariant& value) {
    return Call(kPropertiesInterface, "Set",
                {QString::fromLatin1(interface), QString::fromLatin1(property),
                 QVariant::fromValue(QDBusVariant(value))});
  }

  QString Status() { return PlayerProperty("PlaybackStatus").toString(); }
  qlonglong Position() { return PlayerProperty("Position").toLongLong(); }
  QVariantMap Metadata() { return AsMap(PlayerProperty("Metadata")); }
  QString TrackId() {
    return Metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
  }

  bool NameHasOwner(const QString& name) {
    return connection_.interface()->isServiceRegistered(name).value();
  }
  QStringList Names() { return connection_.interface()->registeredServiceNames().value(); }

  // A round trip to the player: whatever it sent before answering has arrived by then.
  void Sync() {
    Call(kPropertiesInterface, "Get",
         {QString::fromLatin1(kMprisRootInterface), QStringLiteral("Identity")});
    QCoreApplication::processEvents();
  }

  // The changed properties of every PropertiesChanged of the player interface, in order.
  std::vector<QVariantMap> changes;
  std::vector<QStringList> invalidated;
  std::vector<qlonglong> seeks;

  static QVariantMap AsMap(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
      return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
  }

 private slots:
  void TakeChange(const QString& interface, const QVariantMap& changed,
                  const QStringList& invalidated_properties) {
    if (interface != QString::fromLatin1(kMprisPlayerInterface)) return;
    changes.push_back(changed);
    invalidated.push_back(invalidated_properties);
  }
  void TakeSeek(qlonglong position) { seeks.push_back(position); }

 private:
  static QString NextName() {
    static int count = 0;
    return QStringLiteral("tessivo-test-client-%1").arg(++count);
  }

  QDBusConnection connection_;
  QString service_;
};

}  // namespace tessivo::testing
