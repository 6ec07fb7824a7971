/*
 * Holds the process rows for the list view and turns each new reading into the smallest set of row
 * signals, matching rows by id. setRows() removes what is gone, appends what is new and then
 * reorders, and data() serves the texts and flags that the row painter asks for by role. While the
 * order is held, setRows() takes a shorter path that only refreshes the rows already listed.
 */
#include "ProcessTableModel.h"

#include "ByteCountFormatter.h"
#include "DisplayText.h"
#include "Style.h"

#include <QHash>
#include <QStringList>

ProcessTableModel::ProcessTableModel(QObject *parent) : QAbstractListModel(parent) {}

// The list is flat: the rows belong to the invalid root index, and a valid parent has no children.
int ProcessTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Returns a copy, which stays good after setRows() replaces the list. The row number of an invalid
// index is -1 and gives no row.
std::optional<ResourceRow> ProcessTableModel::row(int index) const
{
    if (index < 0 || index >= m_rows.size())
        return std::nullopt;
    return m_rows.at(index);
}

QString ProcessTableModel::cpuText(const ResourceRow &row)
{
    // A missing figure shows as a dash, so it can't be mistaken for an idle 0.0%; 12.34 shows as
    // "12.3%".
    return row.cpu ? QString::asprintf("%.1f%%", *row.cpu) : QStringLiteral("—");
}

QString ProcessTableModel::memoryText(const ResourceRow &row)
{
    return ByteCountFormatter::file(qint64(row.memory));
}

QString ProcessTableModel::threadsText(const ResourceRow &row)
{
    return QString::number(row.threads);
}

QString ProcessTableModel::subtitle(const ResourceRow &row, bool appsOnly)
{
    const QString path = DisplayText::isolated(row.path);
    if (appsOnly)
        return QString::number(row.pids.size()) + tr(" process(es) · ") + path;
    // value(0) yields 0 for an empty pid list, where at(0) would be out of range.
    return tr("PID ") + QString::number(row.pids.value(0)) + QStringLiteral(" · ") + path;
}

QString ProcessTableModel::toolTip(const ResourceRow &row)
{
    QStringList pids;
    for (const qint32 pid : row.pids)
        pids << QString::number(pid);
    return DisplayText::oneLine(row.path) + QLatin1Char('\n') + tr("PIDs: ") + pids.join(QStringLiteral(", "));
}

QVariant ProcessTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ResourceRow &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return r.name;
    case Qt::ToolTipRole:
        return Style::plainToolTip(ProcessTableModel::toolTip(r));
    case RowRole:
        return QVariant::fromValue(r);
    case SubtitleRole:
        return subtitle(r, m_appsOnly);
    case CPURole:
        return cpuText(r);
    case MemoryRole:
        return memoryText(r);
    case ThreadsRole:
        return threadsText(r);
    case InUseRole:
        // A row can stand for several processes, so it is in use when one of its pids is the
        // foreground one; with no foreground pid the answer is false.
        return m_foreground && r.pids.contains(*m_foreground);
    default:
        return {};
    }
}

// Expects ids to be unique within rows. For example, A B C followed by C A D removes B, appends D
// to give A C D, then reorders to C A D, and a selection on A moves from row 0 to row 1.
void ProcessTableModel::setRows(const QList<ResourceRow> &rows, bool appsOnly, std::optional<qint32> foregroundPID)
{
    // Stored before the hold is checked, so the subtitle form and the in-use mark change even
    // while the order is held.
    m_appsOnly = appsOnly;
    m_foreground = foregroundPID;

    // Maps each id to its new position; it serves as the membership test for removals and later as
    // the target row for persistent indexes.
    QHash<QString, qsizetype> wanted;
    wanted.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        wanted.insert(rows.at(i).id, i);

    if (m_orderHeld) {
        // A row that has gone keeps its last figures until the hold ends.
        for (ResourceRow &row : m_rows) {
            if (const auto found = wanted.constFind(row.id); found != wanted.constEnd())
                row = rows.at(*found);
        }
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }

    // 1. Rows that are gone, removed in runs from the end so indexes stay valid.
    for (qsizetype i = m_rows.size() - 1; i >= 0;) {
        if (wanted.contains(m_rows.at(i).id)) {
            --i;
            continue;
        }
        // Widens the gap downwards to cover neighbours that are gone too. With A to E listed and
        // only A and E wanted, i is 3 and first becomes 1, so one signal pair removes rows 1 to 3.
        qsizetype first = i;
        while (first > 0 && !wanted.contains(m_rows.at(first - 1).id))
            --first;
        beginRemoveRows(QModelIndex(), int(first), int(i));
        m_rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    // 2. New rows, appended in one run; the layout change below puts them in place.
    QHash<QString, qsizetype> have;
    have.reserve(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        have.insert(m_rows.at(i).id, i);
    QList<ResourceRow> added;
    for (const ResourceRow &r : rows)
        if (!have.contains(r.id))
            added.append(r);
    if (!added.isEmpty()) {
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + added.size() - 1));
        m_rows.append(added);
        endInsertRows();
    }

    // 3. The order, as one layout change that carries persistent indexes (selection) along.
    bool sameOrder = true;
    // Both lists now hold the same ids, so one index can read from either.
    for (qsizetype i = 0; i < rows.size() && sameOrder; ++i)
        sameOrder = m_rows.at(i).id == rows.at(i).id;
    if (!sameOrder) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Read after the signal above, because views may store persistent indexes of their own
        // while handling it.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        // Looks up ids in the old m_rows, so it has to finish before the list is replaced.
        for (const QModelIndex &old : before)
            after.append(index(int(wanted.value(m_rows.at(old.row()).id)), old.column()));
        m_rows = rows;
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    } else {
        m_rows = rows;
    }
    // Figures can change without any row moving, so the whole range is reported. An empty list has
    // no last row to name.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}
