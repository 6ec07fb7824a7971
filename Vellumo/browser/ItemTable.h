#pragma once

#include "CoalescedRefresh.h"
#include "LatestTask.h"
#include "BrowserRules.h"
#include "Model.h"
#include "RowListView.h"
#include "ShellServices.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QPushButton;

// The rows of the item table: the page's visible entries. The model is reset only when the
// list of entries changes; new sizes or a new selection update the rows in place.
// Owned by its ItemTable.
class ItemRows final : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // sameRows: the rows are the listed items (worked out by the caller, off the GUI thread for
    // a long listing); then they are updated in place, otherwise the model is reset (true).
    bool setRows(QList<DiskEntry> rows, bool sameRows);
    void setSelected(const QSet<QString> &selected);
    const QList<DiskEntry> &rows() const { return m_rows; }
    const DiskEntry &entry(int row) const { return m_rows[row]; }
    bool isSelected(int row) const;
    // The row of an entry's identity; -1 when it is not listed (no index of paths is built).
    int rowOf(const QString &id) const;
    // Selected rows among the given ones: their count and total size (any thread).
    static std::pair<qsizetype, qint64> selectedTotals(const QList<DiskEntry> &rows, const QSet<QString> &selected,
                                                       std::stop_token stop = {});

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<DiskEntry> m_rows;
    QSet<QString> m_selected;
};

class ItemTable;

// Paints one row and finds the control under a point. Owned by its ItemTable.
class ItemDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Zone { none, checkbox, trash, reveal, chevron };
    static constexpr int kRowHeight = 59; // 12 + content + 12, and 2 between rows

    ItemDelegate(ItemTable &table);
    // Where a control of a row lies, in the row's rectangle; empty when the row has none.
    static QRect zoneRect(const QRect &row, Zone zone, bool findPage);
    Zone zoneAt(const QRect &row, const QPoint &point, bool findPage) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    void clearIcons() { m_icons.clear(); }

private:
    QPixmap icon(const QString &name, int size, const QColor &color, qreal ratio) const;
    ItemTable &m_table;
    mutable QHash<QString, QPixmap> m_icons;
};

// The item table: header, rows, and the selection bar. Keeps no state of its own beyond the
// rows it shows: everything is read from the model and every change goes through it.
// Owned by the browser page; lives as long as the page.
class ItemTable final : public QWidget
{
    Q_OBJECT
public:
    ItemTable(AppModel &model, std::function<ThemeColors()> theme, QWidget *parent = nullptr);

    AppModel &model() const { return m_model; }
    QColor accent() const { return m_theme().accent; }
    ItemRows *rows() const { return m_rows; }
    RowListView *list() const { return m_list; }
    ItemDelegate *delegate() const { return m_delegate; }
    QPushButton *selectVisibleButton() const { return m_selectVisible; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *reviewButton() const { return m_review; }
    QLabel *countLabel() const { return m_count; }
    // The rectangle of a row's control in the list's viewport.
    QRect zoneRect(int row, ItemDelegate::Zone zone) const;

    // ---- actions ----
    void toggle(int row);
    void openFolder(int row);
    void revealInFinder(int row);
    void openItem(int row);
    void copyPath(int row);
    void reviewSingleRemoval(int row);
    void analyzeFolder(int row);
    void selectVisible();
    void clearSelection();
    void run(BrowserRules::MenuAction action, int row);
    // The context menu of a row (the caller owns it).
    QMenu *menuFor(int row, QWidget *parent);

    // Applies a pending refresh now, waiting for the filter and "Select visible" if they run
    // (tests, snapshots, benchmarks).
    void flush();
    void themeChanged();
    // Applies a pending refresh now without waiting for a running filter.
    void applyPending() { m_refresh.flush(); }
    // Whether there are rows to show, or will be once the running filter answers.
    bool hasRows() const;
    // Whether a filter is running off the GUI thread (its answer not shown yet).
    bool filtering() const { return m_filter.running(); }
    // Listings longer than this are filtered off the GUI thread.
    static constexpr qsizetype kRowsFilteredHere = 5000;

signals:
    // New rows are shown: another listing, or the filter's answer.
    void rowsReplaced();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void schedule();
    void refresh();
    // New rows against the shown ones: whether they are the same items, and where the
    // current item is among them. Worked out where the rows were filtered (any thread).
    struct Replacement {
        QList<DiskEntry> rows;
        bool sameRows = false;
        int currentRow = -1;
        QString currentId;
    };
    static Replacement replacing(QList<DiskEntry> rows, const QList<DiskEntry> &shown, const QString &currentId,
                                 std::stop_token stop = {});
    QString currentId() const;
    void showRows(const AppModel::Listing &listing, Replacement replacement);
    void updateCounts();
    static bool sameListing(const AppModel::Listing &a, const AppModel::Listing &b);
    bool removable(int row) const;
    QString listingKey() const;
    // Acts once a worker has found the item still there; says so in the model's alert when it
    // is not.
    void whenStillThere(const DiskEntry &entry, std::function<void(bool folder)> act);

    AppModel &m_model;
    std::function<ThemeColors()> m_theme;
    ItemRows *m_rows = nullptr;
    ItemDelegate *m_delegate = nullptr;
    RowListView *m_list = nullptr;
    QPushButton *m_selectVisible = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_review = nullptr;
    QLabel *m_count = nullptr;
    QString m_listingKey;
    // The listing and filter the rows show, and the one the running filter answers.
    std::optional<AppModel::Listing> m_shown;
    std::optional<AppModel::Listing> m_wanted;
    LatestTask<Replacement> m_filter{this};
    LatestTask<std::pair<qsizetype, qint64>> m_totals{this};
    // "Select visible" over a long listing.
    LatestTask<QSet<QString>> m_select{this};
    CoalescedRefresh m_refresh{this, [this] { refresh(); }};
};
