// The media-control tests run on a session bus of their own: it is started before anything can
// reach a bus, and every program the tests start finds it as its session bus.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "mpris_client.h"
#include "private_bus.h"

namespace tessivo::testing {
namespace {

QString bus_address;
std::string why_no_bus;

}  // namespace

const QString& PrivateBusAddress() {
  return bus_address;
}

const std::string& WhyNoPrivateBus() {
  return why_no_bus;
}

}  // namespace tessivo::testing

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  tessivo::testing::PrivateBus bus;
  // Listing the tests (as the build does) starts no bus.
  tessivo::testing::why_no_bus = GTEST_FLAG_GET(list_tests) ? "only listing" : bus.Start();
  const std::string address =
      tessivo::testing::why_no_bus.empty() ? bus.Address() : bus.DeadAddress();
  tessivo::testing::bus_address = QString::fromStdString(address);
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  int result = 0;
  {
    QApplication app(argc, argv);
    // Tests close windows without an event loop; nothing may quit the ones that follow.
    QApplication::setQuitOnLastWindowClosed(false);
    result = RUN_ALL_TESTS();
  }
  return result;
}
