// The process table's list model: in-place updates under QAbstractItemModelTester.
#include "ProcessTableModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QRandomGenerator>
#include <QSignalSpy>

namespace {

// Derives id, name and path from the pid, so the same pid always makes the same row and tests can
// compare ids alone. A missing cpu stands for a process not measured yet.
ResourceRow row(int pid, std::optional<double> cpu = 1.0)
{
    ResourceRow r;
    r.id = QString::number(pid);
    r.name = QStringLiteral("proc%1").arg(pid);
    r.path = QStringLiteral("/usr/bin/proc%1").arg(pid);
    r.pids = {pid};
    r.cpu = cpu;
    // Sizes are shown in decimal units, so this reads as "1.5 MB".
    r.memory = 1'500'000;
    r.threads = 3;
    return r;
}

QList<ResourceRow> rowsOf(const QList<int> &pids)
{
    QList<ResourceRow> out;
    for (int pid : pids)
        out.append(row(pid));
    return out;
}

QStringList ids(const ProcessTableModel &m)
{
    QStringList out;
    for (const ResourceRow &r : m.rows())
        out << r.id;
    return out;
}

TEST(ProcessTable, RowsComeAndGoWithoutAResetAndTheSelectionFollowsItsRow)
{
    ProcessTableModel model;
    // Checks the model's signals and indexes on each change and aborts on the first mistake, also
    // where the test itself has no check.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A reset would drop the selection and scroll position of an attached view, so the model must
    // report single insertions, moves and removals instead.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    model.setRows(rowsOf({1, 2, 3, 4}), false, std::nullopt);
    QPersistentModelIndex selected(model.index(2)); // pid 3
    // Pid 5 is inserted, 2 and 4 leave, and 3 changes place with 1. Pid 3 was at row 2 and ends at
    // row 1, where the persistent index must have followed it.
    model.setRows(rowsOf({5, 3, 1}), false, std::nullopt);
    EXPECT_EQ(ids(model), (QStringList{"5", "3", "1"}));
    ASSERT_TRUE(selected.isValid());
    EXPECT_EQ(selected.row(), 1);
    EXPECT_EQ(selected.data(ProcessTableModel::NameRole).toString(), "proc3");

    model.setRows(rowsOf({7}), false, std::nullopt);
    EXPECT_FALSE(selected.isValid()) << "a selected row that leaves takes its selection with it";

    // Random churn, checked by the tester at every step.
    QRandomGenerator random(7);
    // The seed is fixed, so a failure can be repeated. Each pid is kept about two times in three,
    // so successive lists of some 27 rows overlap and mix insertions, removals and moves.
    for (int step = 0; step < 200; ++step) {
        QList<int> pids;
        for (int pid = 1; pid <= 40; ++pid)
            if (random.bounded(3) != 0)
                pids.append(pid);
        std::shuffle(pids.begin(), pids.end(), random);
        model.setRows(rowsOf(pids), step % 2 == 0, std::nullopt);
        QStringList expected;
        for (int pid : pids)
            expected << QString::number(pid);
        ASSERT_EQ(ids(model), expected);
    }
    // Emptying the table also has to go through row removals and not a reset.
    model.setRows({}, true, std::nullopt);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(resets.count(), 0);
}

TEST(ProcessTable, AHeldOrderMovesAddsAndDropsNothingButTakesNewFigures)
{
    ProcessTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(rowsOf({1, 2, 3}), false, std::nullopt);
    model.setOrderHeld(true);
    QList<ResourceRow> next = rowsOf({4, 3, 1}); // 2 has gone, 4 is new, the order has changed
    // Index 1 of the new list is pid 3, which the held table still shows at row 2; figures must be
    // matched by id and not by position.
    next[1].memory = 9'000'000;
    model.setRows(next, false, std::nullopt);
    EXPECT_EQ(ids(model), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(model.rows()[2].memory, 9'000'000u);
    EXPECT_EQ(model.rows()[1].memory, 1'500'000u) << "a gone row keeps its last figures";

    model.setOrderHeld(false);
    // The rows are handed in again after the release; the order, the new row 4 and the loss of row
    // 2 are then all applied together.
    model.setRows(next, false, std::nullopt);
    EXPECT_EQ(ids(model), (QStringList{"4", "3", "1"}));
}

TEST(ProcessTable, CellTexts)
{
    ResourceRow r = row(42, std::nullopt);
    r.pids = {42, 43};
    r.path = "/Applications/Mail.app";
    // An unmeasured process shows a dash, so it cannot be mistaken for one at 0%.
    EXPECT_EQ(ProcessTableModel::cpuText(r), "—");
    r.cpu = 5;
    EXPECT_EQ(ProcessTableModel::cpuText(r), "5.0%");
    EXPECT_EQ(ProcessTableModel::memoryText(r), "1.5 MB");
    EXPECT_EQ(ProcessTableModel::threadsText(r), "3");
    // The flag selects what comes first: the number of processes for a grouped row, the pid for a
    // single one. The path is isolated so that it cannot reorder the text before it.
    EXPECT_EQ(ProcessTableModel::subtitle(r, true), "2 process(es) · \u2068/Applications/Mail.app\u2069");
    EXPECT_EQ(ProcessTableModel::subtitle(row(9), false), "PID 9 · \u2068/usr/bin/proc9\u2069");
    EXPECT_EQ(ProcessTableModel::toolTip(r), "/Applications/Mail.app\nPIDs: 42, 43");

    ProcessTableModel model;
    r.path = "/tmp/<b>x</b>";
    model.setRows({r}, true, 43);
    // 43 is the second of the row's two pids, so a group counts as in use when the given pid is
    // among its processes. 44 belongs to none of them.
    EXPECT_TRUE(model.data(model.index(0), ProcessTableModel::InUseRole).toBool());
    // Qt shows a tooltip that looks like HTML as rich text, so tags in a path must not reach it
    // unchanged.
    EXPECT_FALSE(model.data(model.index(0), Qt::ToolTipRole).toString().contains("<b>"));
    model.setRows({r}, true, 44);
    EXPECT_FALSE(model.data(model.index(0), ProcessTableModel::InUseRole).toBool());
}

} // namespace
