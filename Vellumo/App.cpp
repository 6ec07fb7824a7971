/*
 * Applies one fixed dark look and the application's identity to a QApplication. The Fusion style
 * takes its colours from the palette, so the shades set here reach the standard widgets whatever
 * the desktop theme is.
 */
#include "App.h"

#include <QPalette>
#include <QStyleFactory>

namespace VellumoApp {

void configure(QApplication &app)
{
    // Default QSettings and QStandardPaths locations are built from these names, so changing one
    // moves where such data is looked for.
    QApplication::setApplicationName(QStringLiteral("Vellumo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vellumo"));
    QApplication::setOrganizationName(QStringLiteral("Vellumo"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QPalette p;
    const QColor window(0x1e, 0x1e, 0x22);
    const QColor base(0x26, 0x26, 0x2b);
    const QColor text(0xf2, 0xf2, 0xf5);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    // Alternate rows take the window shade, which sets them apart from the lighter base.
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, base);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    app.setPalette(p);
}

} // namespace VellumoApp
