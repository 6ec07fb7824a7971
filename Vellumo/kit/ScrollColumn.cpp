#include "ScrollColumn.h"

#include "Style.h"
#include "WheelGuard.h"

#include <QApplication>
#include <QScrollBar>

ScrollColumn::ScrollColumn(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Slim scroll bars that sit on the window's gradient.
    const QString handle = Style::css(Style::white(0.18));
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                                           .arg(handle));
    horizontalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }"
        "QScrollBar::handle:horizontal { background: %1; border-radius: 4px; min-width: 30px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }")
                                             .arg(handle));
    WheelGuard::install(this);
    keepFocusInView(this);
}

void ScrollColumn::keepFocusInView(QScrollArea *area)
{
    // The area's own Tab handling sees only moves that start inside it; focus that comes in from
    // the sidebar, the header or a shortcut would stay out of sight.
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget *, QWidget *now) {
        // A click gives focus where the pointer already is: the view stays where the user put it.
        if (!now || QGuiApplication::mouseButtons() != Qt::NoButton)
            return;
        const QWidget *content = area->widget();
        if (content && content->isAncestorOf(now))
            area->ensureWidgetVisible(now);
    });
}

QWidget *ScrollColumn::setContent(QWidget *content)
{
    QWidget *previous = takeWidget();
    if (previous)
        previous->setParent(this); // hidden by the move, never a window of its own
    if (content) {
        setWidget(content);
        // The window's gradient shows through (setWidget turns filling on).
        content->setAutoFillBackground(false);
    }
    return previous;
}
