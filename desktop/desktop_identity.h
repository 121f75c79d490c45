#pragma once
// How the desktop recognises the running player: the launcher its windows belong to, and the
// application icon on its windows.

namespace tessivo {

// Call once the QApplication exists and before the first window is shown.
void IntroduceToDesktop();

}  // namespace tessivo
