#pragma once
// MediaPlayer1 as screen readers meet it: a tool bar of four push buttons (Play, Stop, Next,
// Prev), each with its name, its place on the screen and a press action, although the bar
// draws them itself as one widget.

namespace tessivo {

// Once, before the first bar is shown; later calls do nothing.
void InstallMediaPlayerAccessibility();

}  // namespace tessivo
