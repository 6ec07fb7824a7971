#pragma once

// Whether this process can show windows, checked before the application object is made
// (Qt aborts when it finds no display): a platform named by QT_QPA_PLATFORM or -platform
// (Qt's own choice, not second-guessed), an X display that accepts a connection, or a
// Wayland compositor that does.
namespace GraphicalSession {

bool reachable(int argc, char **argv);

} // namespace GraphicalSession
