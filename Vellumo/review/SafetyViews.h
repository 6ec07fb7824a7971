#pragma once

#include "SafeToDelete.h"

#include <QColor>
#include <QString>

// How a safe-to-delete level is shown: its tint, its title on a row, and the sentence of the
// summary banner over several items.
namespace SafetyViews {
QColor tint(SafeToDelete::Level level);
QString rowTitle(SafeToDelete::Level level);
QString summarySentence(SafeToDelete::Level level);
} // namespace SafetyViews

#include <QPushButton>
#include <QWidget>

class QLabel;
class SafetyCheck;

// The overall verdict of the reviewed items: the level's sentence and symbol in its tint, on
// a band of the tint at 0.12 across the sheet. Owned by the review sheet.
class SafetySummary final : public QWidget
{
    Q_OBJECT
public:
    explicit SafetySummary(QWidget *parent = nullptr);
    void setLevel(SafeToDelete::Level level);
    SafeToDelete::Level level() const { return m_level; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SafeToDelete::Level m_level = SafeToDelete::Level::safe;
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
};

// "Safe to delete?": starts the check of the review's items; a spinner instead of the shield
// while it runs; disabled while it runs and once verdicts are in. Owned by the review sheet.
class SafeToDeleteButton final : public QPushButton
{
    Q_OBJECT
public:
    SafeToDeleteButton(SafetyCheck &safety, std::function<QStringList()> paths, QWidget *parent = nullptr);
    bool showsSpinner() const { return m_spinnerTimer != 0; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void refresh();
    void drawSpinnerIcon();

    SafetyCheck &m_safety;
    int m_spinnerTimer = 0;
    int m_step = 0;
};
