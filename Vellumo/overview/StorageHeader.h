#pragma once

#include "OverviewPart.h"
#include "StorageAlerts.h"

#include <functional>

class AppModel;
class HoverTip;
class QLabel;
class StorageGauge;

// The overview's storage header: a ring of the home volume's used share (theme gradient, or
// orange to red while the storage-alert rule fires) with the available space in its middle
// and a tip of the figures, the headline, "Used", "Capacity" and "Used %", the alert line
// while the rule fires, and the Smart Clean button. Figures come from the model's capacity
// and available; the rule is read through alertRule and followed through observeAlertRule.
// Owned by the overview page.
class StorageHeader final : public OverviewPart
{
    Q_OBJECT
public:
    StorageHeader(AppModel &model, std::function<StorageAlertRule()> alertRule,
                  const std::function<void(QObject *, std::function<void()>)> &observeAlertRule, QWidget *parent);

    bool isPastAlertLimit() const;
    StorageGauge *gauge() const { return m_gauge; }
    HoverTip *gaugeTip() const { return m_tip; }
    QLabel *alertLine() const { return m_alertText; }
    QString usedText() const;
    QString capacityText() const;
    QString percentText() const;

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    AppModel &m_model;
    std::function<StorageAlertRule()> m_alertRule;
    StorageGauge *m_gauge;
    HoverTip *m_tip;
    QLabel *m_overline;
    QLabel *m_used;
    QLabel *m_capacity;
    QLabel *m_percent;
    QWidget *m_alertRow;
    QLabel *m_alertIcon;
    QLabel *m_alertText;
};

// The header's ring: a 17 px track in white at 0.07 and the used share over it from
// 12 o'clock clockwise, in an angular gradient spanning the whole circle; in the middle a
// drive symbol, the available space and "available". Owned by the storage header.
class StorageGauge final : public QWidget
{
    Q_OBJECT
public:
    explicit StorageGauge(QWidget *parent = nullptr);
    void set(double fraction, bool pastLimit, const QString &available);
    bool pastLimit() const { return m_pastLimit; }
    QString availableText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction = 0;
    bool m_pastLimit = false;
    QLabel *m_icon;
    QLabel *m_available;
};
