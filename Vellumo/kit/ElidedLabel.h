#pragma once

#include "OneLineLabel.h"

// One line of plain text that shortens itself with an ellipsis when it is given less width
// than the text needs, in the middle by default. Owned by its Qt parent.
class ElidedLabel final : public OneLineLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent = nullptr);

    // The text as drawn at the current width.
    QString shownText() const;
    void setElideMode(Qt::TextElideMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode m_mode = Qt::ElideMiddle;
};
