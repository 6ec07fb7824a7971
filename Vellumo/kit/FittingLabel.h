#pragma once

#include "OneLineLabel.h"

// One line of plain text that shrinks its font to fit its width, down to a minimum share of
// the font's size (0.6 unless set); below that it keeps the smallest size and elides the end.
// Centred by default. Used for figures in small rings and chart centres. Owned by its Qt parent.
class FittingLabel final : public OneLineLabel
{
    Q_OBJECT
public:
    explicit FittingLabel(QWidget *parent = nullptr);

    void setMinimumScale(qreal scale);

    // The pixel size at which text fits width: the font's own size when it fits, else the
    // largest smaller size that fits, never below minimumScale × the font's size (at least 1).
    static qreal fittedPixelSize(const QString &text, const QFont &font, qreal width, qreal minimumScale);
    // The font the label draws with at its current width.
    QFont fittedFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_minimumScale = 0.6;
};
