#pragma once

#include <QWidget>

// Stands in for the Smart Clean dome button on the overview until that button is part of
// the app: a plain circle of the same size that does nothing. Same shape of constructor as
// the real button minus its cleaner, so the overview swaps it in one line. Owned by the
// storage header.
class SmartCleanButtonPlaceholder final : public QWidget
{
    Q_OBJECT
public:
    explicit SmartCleanButtonPlaceholder(qreal diameter, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_diameter;
};
