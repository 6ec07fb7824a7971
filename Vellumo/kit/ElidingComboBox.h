#pragma once

#include <QComboBox>

// A combo box whose choices are outside text (application names): the shown choice is elided
// with "…" to the box's width instead of being cut at its edge, and so is each row of its list.
// Owned by its Qt parent.
class ElidingComboBox final : public QComboBox
{
    Q_OBJECT
public:
    explicit ElidingComboBox(QWidget *parent = nullptr);

    // The shown choice as it is drawn at the box's width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString elidedFor(const QStyleOptionComboBox &option) const;
};
