// The playback loop's parts of the window's life. The window holds only a place for the
// player control (MediaPlayer1 is a plain widget), so there is no player to connect, arm or
// stop, and no song for the timer to follow.
#include "form1.h"

namespace tessivo {

void TForm1::ConnectPlayer() {}

void TForm1::ArmPlayer() {}

void TForm1::StopPlayerOnClose() {}

void TForm1::Timer1Timer(QObject* /*Sender*/) {}

}  // namespace tessivo
