#pragma once

// Whether this process can show windows, checked before the application object is made (Qt
// aborts when its platform finds no display). The platform Qt will load is the one named by
// -platform or QT_QPA_PLATFORM (a list tried in order), else an X display or a Wayland
// compositor found in the environment. An X or Wayland platform counts only when its display
// accepts a connection; any other named platform (offscreen, vnc, ...) is Qt's to judge.
namespace GraphicalSession {

bool reachable(int argc, char **argv);

} // namespace GraphicalSession
