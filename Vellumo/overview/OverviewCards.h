#pragma once

#include "ChartSegment.h"
#include "ChartTip.h"
#include "OverviewPart.h"

#include <functional>

class AppModel;
class DonutChart;
class FittingLabel;
class HoverTip;
class PillButton;
class QLabel;
class QVBoxLayout;
class RingGauge;
class StatusModel;

// The bodies of the overview's five cards (the page wraps each in a DashboardCard). Each
// follows its own model properties and redraws only when they change. Owned by their card.

// A card body with a donut (a figure over a caption in its middle), a legend column, a
// footer text and a pill button whose press runs action().
class ChartCardContent : public OverviewPart
{
    Q_OBJECT
public:
    virtual void action() = 0;

    DonutChart *donut() const { return m_donut; }
    QString centreText() const;
    // The word under the figure, in the figure's number.
    QString captionText() const;
    // Legend rows as "label | detail"; other lines as their text.
    QStringList legendTexts() const;
    QString footerText() const;
    PillButton *button() const { return m_button; }

protected:
    ChartCardContent(qreal figureSize, const QString &caption, QWidget *parent);
    // Replaces the legend column's lines with rows for segments, after an optional heading
    // line, or with one explanatory text when placeholder is not empty.
    void setLegend(const QList<ChartSegment> &segments, const QString &heading = QString(),
                   const QString &placeholder = QString());

    DonutChart *m_donut;
    FittingLabel *m_figure;
    QLabel *m_caption;
    QVBoxLayout *m_legend;
    QLabel *m_footer;
    PillButton *m_button;
};

// "Clean up": a donut of the last clean-up scan's groups with the total in its middle, a
// legend, the number of items found and "Scan now" (starts the scan) or "Review" (opens the
// clean-up page), disabled while the model is busy.
class CleanupCardContent final : public ChartCardContent
{
    Q_OBJECT
public:
    CleanupCardContent(AppModel &model, QWidget *parent = nullptr);
    // Scans when nothing has been scanned yet, else opens the clean-up page.
    void action() override;

protected:
    void refresh() override;

private:
    AppModel &m_model;
};

// "Activity": CPU and memory rings with tips, the busiest applications and a summary line,
// from the live status model.
class ActivityCardContent final : public OverviewPart
{
    Q_OBJECT
public:
    ActivityCardContent(StatusModel &status, QWidget *parent = nullptr);

    RingGauge *cpuGauge() const { return m_cpu; }
    RingGauge *memoryGauge() const { return m_memory; }
    HoverTip *cpuTip() const { return m_cpuTip; }
    HoverTip *memoryTip() const { return m_memoryTip; }
    QStringList busiestTexts() const;
    QString summaryText() const;

    // The texts of the two tips for the current readings.
    ChartTipContent cpuTipContent() const;
    ChartTipContent memoryTipContent() const;
    // "<active> of <installed> memory in use · live".
    static QString memorySummary(quint64 active, quint64 physical);

protected:
    void refresh() override;

private:
    StatusModel &m_status;
    RingGauge *m_cpu;
    RingGauge *m_memory;
    HoverTip *m_cpuTip;
    HoverTip *m_memoryTip;
    QVBoxLayout *m_busiest;
    QLabel *m_summary;
};

// "Applications": a donut of the analysed applications' sizes with the number of installed
// applications in its middle, a legend, how many were analysed and a button to the
// applications page.
class ApplicationsCardContent final : public ChartCardContent
{
    Q_OBJECT
public:
    ApplicationsCardContent(AppModel &model, QWidget *parent = nullptr);
    // Opens the applications page (the card's and the button's action).
    void action() override;

protected:
    void refresh() override;

private:
    AppModel &m_model;
};

// "Largest files": the status line, the four largest files of the home folder with bars and
// tips (a click reveals the file and does nothing else), and "Refresh".
class LargestFilesCardContent final : public OverviewPart
{
    Q_OBJECT
public:
    LargestFilesCardContent(StatusModel &status, std::function<qint64()> largeMegabytes,
                            std::function<void(const QString &path)> reveal, QWidget *parent = nullptr);
    // Searches again (also when the threshold changes while the page shows).
    void refreshLargestFiles();

    QString statusText() const;
    QList<QWidget *> rows() const;
    PillButton *button() const { return m_button; }

protected:
    void refresh() override;

private:
    StatusModel &m_status;
    std::function<qint64()> m_largeMegabytes;
    std::function<void(const QString &)> m_reveal;
    QLabel *m_statusLine;
    QVBoxLayout *m_rows;
    PillButton *m_button;
};

// "File explorer": a donut of the last scanned folder's top level with its file count in the
// middle, the folder's name and size, a legend, its folder count and "Choose a folder" or
// "Rescan", disabled while the model is busy.
class ExplorerCardContent final : public ChartCardContent
{
    Q_OBJECT
public:
    ExplorerCardContent(AppModel &model, QWidget *parent = nullptr);
    // Chooses a folder when none was scanned, else scans the same folder again.
    void action() override;

protected:
    void refresh() override;

private:
    AppModel &m_model;
};

// One row of the largest-files card: name and size, a bar scaled to the largest file, and a
// tip; a click anywhere on it reveals the file (the click does not reach the card). Owned by
// the largest-files card, which makes its rows afresh whenever the list changes.
class LargestFileRow final : public QWidget
{
    Q_OBJECT
public:
    LargestFileRow(const QString &path, qint64 bytes, double largest, QColor color,
                   std::function<void(const QString &)> reveal, QWidget *parent = nullptr);
    QString path() const { return m_path; }
    double barWidth() const;
    HoverTip *tip() const { return m_tip; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_path;
    qint64 m_bytes;
    double m_largest;
    QColor m_color;
    std::function<void(const QString &)> m_reveal;
    HoverTip *m_tip;
};
