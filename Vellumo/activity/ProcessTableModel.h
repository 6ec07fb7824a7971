#pragma once

#include "ResourceMonitor.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

// The activity page's process table as a list model: one item per row, identified by the row's
// id. setRows() updates the items in place between readings (gone rows removed, new ones
// inserted, the order changed as a layout change), never by a reset, so the view keeps its
// scroll position and selection. Owned by the activity page; GUI thread only.
class ProcessTableModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        RowRole = Qt::UserRole + 1, // the ResourceRow
        NameRole,
        SubtitleRole,
        CPURole,     // "12.3%" or "—"
        MemoryRole,  // file-style bytes
        ThreadsRole, // "12"
        InUseRole,   // bool: holds the frontmost application's process
    };

    explicit ProcessTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Applies a new list (the model's order). appsOnly picks the subtitle form. While the order
    // is held, only the rows already listed take their new figures: none moves, comes or goes.
    void setRows(const QList<ResourceRow> &rows, bool appsOnly, std::optional<qint32> foregroundPID);
    // Held while a row's menu or confirmation is open, so the row it acts on stays beside it.
    void setOrderHeld(bool held) { m_orderHeld = held; }
    bool orderHeld() const { return m_orderHeld; }
    const QList<ResourceRow> &rows() const { return m_rows; }
    std::optional<ResourceRow> row(int index) const;

    // The cell texts, shared with the row painter.
    static QString cpuText(const ResourceRow &row);
    static QString memoryText(const ResourceRow &row);
    static QString threadsText(const ResourceRow &row);
    static QString subtitle(const ResourceRow &row, bool appsOnly);
    static QString toolTip(const ResourceRow &row);

private:
    QList<ResourceRow> m_rows;
    bool m_appsOnly = true;
    std::optional<qint32> m_foreground;
    bool m_orderHeld = false;
};
