#pragma once

#include "CoalescedRefresh.h"

#include <QColor>
#include <QWidget>

#include <functional>

class MeterRow;
class QLabel;
class QToolButton;
class StatusModel;

// The floating monitor's content: logo, name and close button; storage, CPU and memory meters;
// the busiest application; the Smart Clean button. 240 px wide, on a dark rounded card.
// Created by FloatingMonitor with its panel and lives as long as the panel.
class MiniMonitorView final : public QWidget
{
    Q_OBJECT

public:
    // smartClean makes the Smart Clean button (70 px); empty: a placeholder of that size.
    MiniMonitorView(StatusModel &status, std::function<QColor()> accent,
                    std::function<QWidget *(int diameter, QWidget *parent)> smartClean, QWidget *parent = nullptr);

    MeterRow *storageMeter() const { return m_storage; }
    MeterRow *cpuMeter() const { return m_cpu; }
    MeterRow *memoryMeter() const { return m_memory; }
    QLabel *busiestLine() const { return m_busiest; }
    QToolButton *closeButton() const { return m_close; }

    // "Busiest: Name · 37%", or nothing without a busiest row with a CPU figure.
    static QString busiestText(StatusModel &status);

    void refresh();
    // 240 wide and as tall as its rows at that width (the Smart Clean caption wraps).
    QSize sizeHint() const override;

    static constexpr int kWidth = 240;

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void scheduleRefresh();

    StatusModel &m_status;
    std::function<QColor()> m_accent;
    MeterRow *m_storage;
    MeterRow *m_cpu;
    MeterRow *m_memory;
    QLabel *m_busiest;
    QToolButton *m_close;
    CoalescedRefresh m_refresh{this, [this] { refresh(); }};
};
