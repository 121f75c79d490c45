// The media controls put on the bus for the main window's playback session.
#include "form1.h"
#include "media_controls.h"

namespace tessivo {

std::unique_ptr<MediaControls> PublishMediaControls(TForm1& form, const QDBusConnection& bus) {
  if (!bus.isConnected()) return nullptr;
  auto controls = std::make_unique<MediaControls>(form.Session(), form, bus);
  controls->SetPractice(&form.Practice());
  if (!controls->Publish()) return nullptr;
  return controls;
}

}  // namespace tessivo
