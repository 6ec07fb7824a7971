/*
 * Tracks a waiting redraw in one flag, so a timer that fires after a manual flush() finds nothing
 * to do.
 */
#include "OverviewPart.h"

#include "ThemeStore.h"

#include <QTimer>

OverviewPart::OverviewPart(QWidget *parent) : QWidget(parent)
{
    connect(&ThemeStore::shared(), &ThemeStore::themeChanged, this, &OverviewPart::schedule);
}

void OverviewPart::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, &OverviewPart::flush);
}

void OverviewPart::flush()
{
    if (!m_pending)
        return;
    // Cleared first, so refresh() may schedule again.
    m_pending = false;
    refresh();
}
