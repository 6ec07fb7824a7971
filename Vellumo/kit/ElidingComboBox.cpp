/*
 * Paints the box's frame, then its label with the current text replaced by a copy elided to the
 * edit field; shownText() shares that calculation with the paint.
 */
#include "ElidingComboBox.h"

#include "Elision.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>

ElidingComboBox::ElidingComboBox(QWidget *parent) : QComboBox(parent)
{
    view()->setTextElideMode(Qt::ElideRight);
}

QString ElidingComboBox::elidedFor(const QStyleOptionComboBox &option) const
{
    // The style decides how much width is left beside the arrow.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return Elision::elided(fontMetrics(), option.currentText, Qt::ElideRight, field.width());
}

QString ElidingComboBox::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return elidedFor(option);
}

void ElidingComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Only this local option changes; the item's own text stays whole.
    option.currentText = elidedFor(option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
