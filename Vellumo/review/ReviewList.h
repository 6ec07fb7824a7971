#pragma once

#include "DiskEntry.h"
#include "SafeToDelete.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

#include <optional>

// The rows of the removal review: one per pending entry, in review order, each with its
// verdict once the safety check has one. Owned by the review sheet (its Qt parent).
class ReviewItemsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { PathRole = Qt::UserRole + 1, BytesRole, HasVerdictRole };

    explicit ReviewItemsModel(QObject *parent = nullptr);

    void setEntries(QList<DiskEntry> entries);
    const QList<DiskEntry> &entries() const { return m_entries; }
    // Absent until a check has finished.
    void setVerdicts(std::optional<QHash<QString, SafeToDelete::Verdict>> verdicts);
    const SafeToDelete::Verdict *verdict(int row) const;
    // A row's explanation block changed (its height may have changed).
    void rowChanged(const QString &path);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<DiskEntry> m_entries;
    QHash<QString, int> m_rows;
    std::optional<QHash<QString, SafeToDelete::Verdict>> m_verdicts;
};

// Draws a review row: the path (two lines at most, middle elided) and its size, then the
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
    void setExtra(Extra *extra) { m_extra = extra; }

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

private:
    struct Geometry {
        QRect path, size, verdict, extra;
        QList<QRect> reasons;
        int height = 0;
    };
    Geometry geometry(const QRect &rect, int row) const;

    const ReviewItemsModel &m_model;
    Extra *m_extra = nullptr;
};

// The scrolling list of review rows; row heights follow the width. It takes focus: the arrow
// keys move the current row (scrolling to it), Space and Return press the row's explanation
// button. Owned by the review sheet.
class ReviewListView final : public QListView
{
    Q_OBJECT
public:
    explicit ReviewListView(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
