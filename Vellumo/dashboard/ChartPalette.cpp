/*
 * Maps the shared theme to the dashboard's colours and repaints widgets when it changes.
 */
#include "ChartPalette.h"

#include "Style.h"
#include "ThemePaint.h"
#include "ThemeStore.h"

#include <QWidget>

namespace Dashboard {

QList<QColor> chartPalette()
{
    return {accent(), Style::color(Style::Color::cyan), Style::color(Style::Color::indigo),
            Style::color(Style::Color::purple), QColor::fromRgbF(0.45f, 0.45f, 0.45f)};
}

QColor accent()
{
    return ThemePaint::accent(ThemeStore::shared().theme());
}

void repaintOnThemeChange(QWidget *widget)
{
    // Passing widget as the context makes Qt drop the connection when the widget dies, so the
    // captured pointer is not used afterwards.
    QObject::connect(&ThemeStore::shared(), &ThemeStore::themeChanged, widget, [widget] { widget->update(); });
}

} // namespace Dashboard
