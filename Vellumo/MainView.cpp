/*
 * Builds the top-level window, fitting its starting and minimum sizes to the primary screen.
 */
#include "MainView.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
constexpr QSize kDefaultSize(1280, 860);
constexpr QSize kMinimumSize(1120, 780);
}

MainView::MainView(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Vellumo"));
    QSize minimum = kMinimumSize;
    QSize size = kDefaultSize;
    // The window never asks for more than the screen has.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize available = screen->availableGeometry().size();
        // Width and height are capped separately: with 1366x768 available, the minimum becomes
        // 1120x768 and the starting size 1280x768.
        minimum = minimum.boundedTo(available);
        size = size.boundedTo(available);
    }
    setMinimumSize(minimum);
    resize(size);
}
