#pragma once
// What screen readers call the window's controls. The panels and rows say their text, as
// their name, once there is one; their description says what they are.

namespace tessivo {

class TForm1;

void NameControlsForScreenReaders(TForm1& form);

}  // namespace tessivo
