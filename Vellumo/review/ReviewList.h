#pragma once

#include "CoalescedRefresh.h"
#include "DiskEntry.h"
#include "LatestTask.h"
#include "RowListView.h"
#include "SafeToDelete.h"

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QSet>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

// The rows of the removal review: one per pending entry, in review order, each with its
// verdict once the safety check has one, and what its height is made of at the list's width
// (the path's lines, at most two, and the verdict's lines). A long review is matched with its
// verdicts and measured off the GUI thread; until that answer lands a row keeps what it had
// (two path lines and no verdict when it had nothing), and the first screenful is measured at
// once. Owned by the review sheet (its Qt parent).
class ReviewItemsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { PathRole = Qt::UserRole + 1, BytesRole, HasVerdictRole };
    // Reviews longer than this are matched and measured off the GUI thread.
    static constexpr int kRowsMeasuredHere = 500;
    // Rows of a long review measured at once: more than the list shows.
    static constexpr int kFirstRows = 16;

    explicit ReviewItemsModel(QObject *parent = nullptr);
    ~ReviewItemsModel() override;

    void setEntries(QList<DiskEntry> entries);
    const QList<DiskEntry> &entries() const { return m_entries; }
    // Absent until a check has finished.
    void setVerdicts(std::optional<QHash<QString, SafeToDelete::Verdict>> verdicts);
    // The row's verdict as shown: none before the check, and in a long review none until its
    // rows are matched.
    const SafeToDelete::Verdict *verdict(int row) const;
    // A row's explanation block changed (its height may have changed).
    void rowChanged(const QString &path);
    // Whether the row's explanation block has changed since the check; the blocks of all other
    // rows look alike.
    bool explained(int row) const { return m_explained.contains(row); }

    // The width of the rows' content, which their heights follow; until the list gives one,
    // nothing is measured or matched.
    void setWidth(int width);
    int width() const { return m_width; }
    // The path's lines allotted to the row: as measured, else at most two.
    int pathLines(int row) const;
    // The row's height without its explanation block.
    int baseHeight(int row) const;
    // The same for every row at once, into heights (sized for every row).
    void baseHeights(std::vector<int> &heights) const;
    // The rows are measured again on the next turn of the event loop, or sooner when asked
    // for: the list resized three times while it opens measures once.
    void measureNow() { m_remeasure.flush(); }
    // Whether every row is matched and measured for the current width and verdicts.
    bool measured() const { return !m_remeasure.pending() && !m_measuring.running(); }
    // Waits for a running measurement and applies it now (tests, snapshots, benchmarks).
    void finishMeasuring()
    {
        measureNow();
        m_measuring.wait();
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

signals:
    // Rows changed height (none were added or removed).
    void heightsChanged();

private:
    // What the rows' heights are made of, row by row (any thread).
    struct Measures {
        std::vector<quint8> pathLines; // 0: not measured
        std::vector<qint32> verdictOf; // index in verdicts, -1: none
        std::vector<qint32> verdictHeights;
        QList<SafeToDelete::Verdict> verdicts;
    };
    struct Inputs {
        QList<DiskEntry> entries;
        std::optional<QHash<QString, SafeToDelete::Verdict>> verdicts;
        int width = 0;
        QFont rowFont;
        QFont verdictFont;
    };
    // Measures rows [from, to) into measures (sized for every row).
    static void measureRows(const Inputs &inputs, qsizetype from, qsizetype to, Measures &measures,
                            std::stop_token stop = {});
    void remeasure();
    void measure();
    void apply(Measures measures);

    QList<DiskEntry> m_entries;
    std::optional<QHash<QString, SafeToDelete::Verdict>> m_verdicts;
    int m_width = 0;
    int m_lineSpacing = 0;
    Measures m_measures;
    QSet<int> m_explained;
    // The rows of the paths whose explanations changed, found once each.
    QHash<QString, int> m_rowOf;
    LatestTask<Measures> m_measuring{this};
    CoalescedRefresh m_remeasure{this, [this] { measure(); }};
};

// Draws a review row: the path (its allotted lines, middle elided) and its size, then the
// verdict line and reasons when there is a verdict, then what the extra block draws.
// Owned by the list view.
class ReviewItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ReviewItemDelegate(const ReviewItemsModel &model, QObject *parent = nullptr);

    // An extra block under a row with a verdict (the explanation); none by default.
    struct Extra {
        virtual ~Extra() = default;
        virtual int height(const DiskEntry &entry, const SafeToDelete::Verdict &verdict, int width) const = 0;
        // keyFocus: the row has keyboard focus; the block rings its button if it has one and
        // says so.
        virtual bool paint(QPainter &painter, const QRect &rect, const DiskEntry &entry,
                           const SafeToDelete::Verdict &verdict, bool keyFocus) const = 0;
        // A click at pos (relative to the block); true when handled.
        virtual bool click(const QPoint &pos, const QRect &rect, const DiskEntry &entry,
                           const SafeToDelete::Verdict &verdict) = 0;
        // The block's button pressed from the keyboard; true when the block has one.
        virtual bool press(const DiskEntry &entry, const SafeToDelete::Verdict &verdict) = 0;
        // The tooltip at pos, or empty.
        virtual QString toolTip(const QPoint &pos, const QRect &rect, const DiskEntry &entry,
                                const SafeToDelete::Verdict &verdict) const = 0;
    };
    void setExtra(Extra *extra);
    // What the blocks draw may have changed (the Trash choice): their heights are asked again.
    void extraChanged() { m_idleExtra.reset(); }

    // The row's height at the model's width. Cheap: what it is made of was measured before.
    int rowHeight(int row) const;
    // The height of every row, into heights (sized for every row).
    void rowHeights(std::vector<int> &heights) const;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // Space or Return on the current row: presses its block's button; true when it had one.
    bool press(const QModelIndex &index);
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    static QString verdictLine(const SafeToDelete::Verdict &verdict);
    static QColor tint(SafeToDelete::Level level);
    static QFont rowFont();
    static QFont verdictFont();
    // The lines (one or two) of a row's path at the content width, beside its size (any thread).
    static int pathLines(const DiskEntry &entry, const QString &path, int width, const QFont &rowFont);
    // The height of a verdict's block under the path, the gap above it included (any thread).
    static int verdictHeight(const SafeToDelete::Verdict &verdict, int width, const QFont &rowFont,
                             const QFont &verdictFont);

private:
    struct Geometry {
        QRect path, size, verdict, extra;
        QList<QRect> reasons;
        int height = 0;
    };
    Geometry geometry(const QRect &rect, int row) const;
    // The extra block's height for a row with this verdict (0: none).
    int extraHeight(int row, const SafeToDelete::Verdict &verdict, int width) const;

    const ReviewItemsModel &m_model;
    Extra *m_extra = nullptr;
    // The block of a row not explained yet, at a width: the same for every such row.
    mutable std::optional<std::pair<int, int>> m_idleExtra;
};

// The scrolling list of review rows; row heights follow the width and come from what the
// model measured, so opening or relaying a review of 200,000 rows touches only the rows shown.
// It takes focus: the arrow keys move the current row (scrolling to it), Space and Return press
// the row's explanation button. Owned by the review sheet.
class ReviewListView final : public RowListView
{
    Q_OBJECT
public:
    // Half the 12-point row spacing on each side of a row.
    static constexpr int kSpacing = 6;

    explicit ReviewListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    // What the explanation blocks draw may have changed (the Trash choice): placed again.
    void doItemsLayout() override;

protected:
    void rowHeights(std::vector<int> &heights) const override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ReviewItemsModel *rows() const;
    ReviewItemDelegate *rowDelegate() const;
};
