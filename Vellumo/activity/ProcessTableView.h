#pragma once

#include "ResourceMonitor.h"

#include <QAbstractButton>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class ProcessTableModel;

// The figure columns' widths, shared by the header and the rows.
namespace ProcessColumns {
constexpr int cpu = 85;
constexpr int memory = 120;
constexpr int threads = 65;
constexpr int menu = 30;
constexpr int padding = 12;
} // namespace ProcessColumns

// One sort button of the table header: title and direction symbol, accent when sorted.
class ColumnHeaderButton final : public QAbstractButton
{
    Q_OBJECT
public:
    ColumnHeaderButton(ResourceSort::Column column, const QString &title, QWidget *parent = nullptr);

    ResourceSort::Column column() const { return m_column; }
    QString title() const { return m_title; }
    // The symbol shown for the sort: "arrow.up", "arrow.down" or "arrow.up.arrow.down".
    QString symbolName() const;
    void setSort(const ResourceSort &sort, const QColor &accent);

    // "Sorted highest first. Click to reverse." / "Sort by memory (rss)"
    static QString helpText(ResourceSort::Column column, const QString &title, const ResourceSort &sort);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ResourceSort::Column m_column;
    QString m_title;
    ResourceSort m_sort;
    QColor m_accent;
};

// The header row: one button per column; clicking asks for that column (sortRequested).
class ProcessTableHeader final : public QWidget
{
    Q_OBJECT
public:
    explicit ProcessTableHeader(QWidget *parent = nullptr);
    void setSort(const ResourceSort &sort, const QColor &accent);
    ColumnHeaderButton *button(ResourceSort::Column column) const;

signals:
    void sortRequested(ResourceSort::Column column);

private:
    QList<ColumnHeaderButton *> m_buttons;
};

// Paints one process row: symbol, name with "In use", subtitle, figures and the "…" button.
class ProcessRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int rowHeight = 58; // 4 of it the gap to the next row

    void setAppearance(bool appsOnly, const QColor &accent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The "…" button's area in a row's rectangle.
    static QRect menuButtonRect(const QRect &row);

private:
    bool m_appsOnly = true;
    QColor m_accent = Qt::cyan;
};

// The scrolling list of rows. A click on a row's "…" and a context menu both ask for the
// row menu (menuRequested); the Menu key asks for the current row's, placed at that row. While
// rows re-sort, the current row keeps its place on screen (so it stays in view while it
// exists). While empty it shows the waiting or no-match text.
class ProcessListView final : public QListView
{
    Q_OBJECT
public:
    explicit ProcessListView(QWidget *parent = nullptr);
    ProcessRowDelegate *rowDelegate() const { return m_delegate; }
    void setEmptyText(const QString &text);
    QString emptyText() const;
    void setModel(QAbstractItemModel *model) override;

signals:
    void menuRequested(const QModelIndex &index, const QPoint &globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void holdCurrent();
    void restoreCurrent();

    ProcessRowDelegate *m_delegate;
    QLabel *m_empty;
    // Where the current row stood in the viewport before the rows changed.
    std::optional<int> m_currentTop;
};
