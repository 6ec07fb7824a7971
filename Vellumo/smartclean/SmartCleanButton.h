#pragma once

#include <QWidget>

class DomeButton;
class QLabel;
class QVariantAnimation;
class SmartCleaner;

// The one-tap Smart Clean entry: a dome labelled "Smart" over "Clean" (with a sparkles icon,
// a tick after a clean) and the controller's status line under it. A tap calls
// SmartCleaner::start(); the button is disabled and a ring spins while the controller scans or
// cleans. Every size is a fraction of diameter: the overview places it at 104, the menu-bar
// panel at 92, the floating monitor at 70, all over SmartCleaner::shared(). Owned by its Qt
// parent; cleaner must outlive it.
class SmartCleanButton final : public QWidget
{
    Q_OBJECT
public:
    SmartCleanButton(qreal diameter, SmartCleaner &cleaner, QWidget *parent = nullptr);

    qreal diameter() const { return m_diameter; }
    DomeButton *dome() const { return m_dome; }
    QLabel *statusLabel() const { return m_status; }
    // The dome's symbol now: "sparkles", or "checkmark" after a clean.
    QString symbolName() const;
    // The busy ring is shown, and its angle in degrees.
    bool ringShown() const;
    qreal ringAngle() const { return m_angle; }
    // The label's text size: max(10, 0.13 × diameter), and the icon's: 0.2 × diameter.
    static qreal textPixelSize(qreal diameter);
    static qreal iconPixelSize(qreal diameter);

private:
    void refresh();
    void paintLabel(QPainter &painter, const QRectF &dome) const;

    qreal m_diameter;
    SmartCleaner &m_cleaner;
    DomeButton *m_dome = nullptr;
    QLabel *m_status = nullptr;
    QVariantAnimation *m_spin = nullptr;
    qreal m_angle = 0;
};
