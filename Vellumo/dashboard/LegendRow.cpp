/*
 * Lays out one legend line from left to right as dot, label and figure. The segment is read only
 * in the constructor, so changed data needs a new row.
 */
#include "LegendRow.h"

#include "ColorDot.h"
#include "DisplayText.h"
#include "ElidedLabel.h"
#include "Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

LegendRow::LegendRow(const ChartSegment &segment, QWidget *parent) : QWidget(parent), m_segment(segment)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new ColorDot(8, segment.color, this), 0, Qt::AlignVCenter);
    row->addSpacing(8);

    // Labels are names (folders, apps) or the app's own words.
    m_label = new ElidedLabel(DisplayText::oneLine(segment.label), Qt::ElideMiddle, this);
    m_label->setFont(Style::font(11));
    m_label->setColor(Style::color(Style::Color::primaryText));
    // A preferred width lets the layout shrink the label, while the fixed one on the detail keeps
    // that whole.
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(m_label, 0, Qt::AlignVCenter);

    // The stretch takes spare width and pushes the detail right; the 4 px after it remain when it
    // shrinks to nothing.
    row->addStretch(1);
    row->addSpacing(4);

    m_detail = Style::plainLabel(segment.detail, Style::figures(11), Style::color(Style::Color::secondaryText), this);
    m_detail->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_detail, 0, Qt::AlignVCenter);
}
