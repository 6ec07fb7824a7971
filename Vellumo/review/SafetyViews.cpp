#include "SafetyViews.h"

#include "Style.h"

#include <QCoreApplication>

namespace SafetyViews {

QColor tint(SafeToDelete::Level level)
{
    switch (level) {
    case SafeToDelete::Level::safe:
        return Style::color(Style::Color::green);
    case SafeToDelete::Level::likelySafe:
        return Style::color(Style::Color::mint);
    case SafeToDelete::Level::review:
        return Style::color(Style::Color::orange);
    case SafeToDelete::Level::keep:
        break;
    }
    return Style::color(Style::Color::red);
}

QString rowTitle(SafeToDelete::Level level) { return SafeToDelete::title(level); }

QString summarySentence(SafeToDelete::Level level)
{
    switch (level) {
    case SafeToDelete::Level::safe:
        return QCoreApplication::translate("SafetySummary", "Everything here is safe to delete.");
    case SafeToDelete::Level::likelySafe:
        return QCoreApplication::translate("SafetySummary", "Everything here is probably safe to delete. Read the notes below.");
    case SafeToDelete::Level::review:
        return QCoreApplication::translate("SafetySummary", "Some items need a look before you delete them.");
    case SafeToDelete::Level::keep:
        break;
    }
    return QCoreApplication::translate("SafetySummary", "Some items shouldn’t be deleted. Deselect them first.");
}

} // namespace SafetyViews
