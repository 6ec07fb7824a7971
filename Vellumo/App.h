#pragma once

#include <QApplication>

// Application-wide set-up shared by the app and the snapshot tool: names, style, palette.
namespace VellumoApp {
void configure(QApplication &app);
}
