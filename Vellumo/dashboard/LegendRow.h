#pragma once

#include "ChartSegment.h"

#include <QWidget>

class ElidedLabel;
class QLabel;

// One legend line for a segment: an 8 px dot in its colour, its label (11 px, one line,
// shortened in the middle when space is short), at least 4 px of space, and its detail at the
// right (11 px, equal-width digits, secondary colour), which always stays whole. Plain text.
// Owned by its Qt parent (a legend column); rebuilt when the segments change.
class LegendRow final : public QWidget
{
    Q_OBJECT
public:
    explicit LegendRow(const ChartSegment &segment, QWidget *parent = nullptr);

    const ChartSegment &segment() const { return m_segment; }
    ElidedLabel *labelWidget() const { return m_label; }
    QLabel *detailWidget() const { return m_detail; }

private:
    ChartSegment m_segment;
    ElidedLabel *m_label;
    QLabel *m_detail;
};
