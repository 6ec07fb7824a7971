/*
 * Wraps a form in a vertical scroll area and works out the size to ask for. The size hint takes
 * the ideal width, measures the form's height at that width and limits it by the screen the page
 * is on.
 */
#include "SettingsPage.h"

#include "ScrollColumn.h"
#include "WheelGuard.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace SettingsPageLayout {

qreal maxIdealHeight(const QScreen *screen)
{
    if (!screen)
        return 790;
    return screen->availableGeometry().height() - 110;
}

// With 800 available pixels the ideal limit is 690, so a form of 900 gives 690 and one of 100
// gives 260. A proposed height skips the screen limit and is only raised to the minimum. The
// minimum is applied last, so it wins even over a smaller screen limit.
QSizeF sizeThatFits(std::optional<qreal> proposedWidth, std::optional<qreal> proposedHeight,
                    const std::function<qreal(qreal width)> &contentHeight, qreal maxIdealHeight)
{
    const qreal width = std::max(proposedWidth.value_or(idealWidth), minimumWidth);
    qreal height = 0;
    if (proposedHeight)
        height = *proposedHeight;
    else if (contentHeight)
        height = std::min(contentHeight(width), maxIdealHeight);
    return {width, std::max(height, minimumHeight)};
}

} // namespace SettingsPageLayout

SettingsPage::SettingsPage(QWidget *form, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(form);
    viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns background filling on for the form.
    form->setAutoFillBackground(false);
    WheelGuard::install(this);
    ScrollColumn::keepFocusInView(this);
}

int SettingsPage::idealHeight(int width) const
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const auto content = [this](qreal w) -> qreal {
        QWidget *f = widget();
        if (!f)
            return 0;
        // A negative height means the form has no width-dependent height, so its size hint is used
        // instead.
        const int h = f->hasHeightForWidth() ? f->heightForWidth(int(w)) : -1;
        return h >= 0 ? h : f->sizeHint().height();
    };
    const QSizeF size = SettingsPageLayout::sizeThatFits(qreal(width), std::nullopt,
                                                         widget() ? std::function<qreal(qreal)>(content) : nullptr,
                                                         SettingsPageLayout::maxIdealHeight(screen));
    return int(std::ceil(size.height()));
}

QSize SettingsPage::sizeHint() const
{
    const int width = int(SettingsPageLayout::idealWidth);
    return {width, idealHeight(width)};
}

QSize SettingsPage::minimumSizeHint() const
{
    return {int(SettingsPageLayout::minimumWidth), int(SettingsPageLayout::minimumHeight)};
}
