#pragma once

#include <QAbstractItemView>

#include <vector>

// A vertical list of rows for long models. Each row is placed by arithmetic (rows of one
// height) or from the heights its owner gives (rowHeight, asked once per row when heights
// change), never by laying every row out as QListView does: a list of a million rows opens,
// scrolls, repaints and takes a new selection touching only the rows shown. Keyboard, mouse,
// tooltips and the current row work as in a list view without selection. Owned by its Qt parent.
class RowListView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit RowListView(QWidget *parent = nullptr);

    // Every row this high; 0 (the default): each row as high as rowHeight says.
    void setUniformRowHeight(int height);
    // The room around each row, on every side: rows are twice this apart.
    void setSpacing(int spacing);
    int spacing() const { return m_spacing; }

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    // Heights may have changed: the rows are placed again.
    void doItemsLayout() override;
    void reset() override;

protected:
    // The height of every row when rows differ, at the current width, into heights (sized for
    // every row); by default each row's delegate size hint. Asked whenever heights change: it
    // must be cheap.
    virtual void rowHeights(std::vector<int> &heights) const;
    // Rows changed height: placed again before the next paint.
    void heightsChanged();
    int rowCount() const;

    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection &) const override { return {}; }
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Where a row's slot (the row and the room around it) begins in the content; row ==
    // rowCount() gives the content's height.
    int slotTop(int row) const;
    // The row whose slot holds content y; -1 outside the rows.
    int rowAtContent(int y) const;
    const std::vector<int> &tops() const;

    int m_uniformHeight = 0;
    int m_spacing = 0;
    mutable std::vector<int> m_heights;
    mutable std::vector<int> m_tops;
    mutable bool m_placed = false;
};
