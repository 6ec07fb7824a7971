// The review list from the keyboard: the row Space acts on is drawn as current, and Space acts
// on that row alone.
#include "ArmingClock.h"
#include "SettingsStore.h"
#include "SmartCleanReview.h"
#include "SmartCleanReviewWindow.h"
#include "SmartCleanTestSupport.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Caches (4 items) over logs (8): longer than the list, so it scrolls.
SmartCleaner::Review longReview()
{
    SmartClean::Plan plan;
    for (int i = 0; i < 12; ++i) {
        const QString folder = i < 4 ? QStringLiteral("/h/Library/Caches/") : QStringLiteral("/h/Library/Logs/");
        const DiskEntry e(folder + QString::number(i), i < 4 ? 1000 : 100, true, false, std::nullopt, {}, false);
        plan.items.append(e);
        plan.foundBytes += e.bytes();
        plan.categories.insert(e.path(), i < 4 ? QStringLiteral("Application caches") : QStringLiteral("Application logs"));
    }
    return SmartCleaner::Review{QUuid::createUuid(), plan};
}

// The review window as the app shows it, active for longer than the second in which it takes
// no key, with focus where it opens.
struct OpenReview {
    SteppedArmingClock clock;
    std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    std::shared_ptr<SmartCleaner::Presenter> presenter = SmartCleanReviewWindow::presenter(settings.get());
    std::unique_ptr<SmartCleaner> cleaner;
    SmartCleanReviewWindow *window = nullptr;
    QListView *list = nullptr;

    OpenReview()
    {
        SmartCleaner::Services s;
        s.settings = settings.get();
        s.presenter = presenter;
        cleaner = std::make_unique<SmartCleaner>(std::move(s));
        presenter->show(longReview(), *cleaner);
        window = SmartCleanReviewWindow::windowOf(*presenter);
        window->activateWindow();
        if (QTest::qWaitForWindowActive(window))
            list = window->content()->list();
        clock.passHold();
    }

    QModelIndex row(int r) const { return list->model()->index(r, 0); }
    QImage drawn(int r) const { return list->viewport()->grab(list->visualRect(row(r))).toImage(); }
};

} // namespace

TEST(SmartCleanReviewKeys, TheCurrentRowIsDrawnAndRingedOnceFocusMovesByKeyboard)
{
    OpenReview o;
    ASSERT_NE(o.list, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), o.list);
    // It opens on the first row, lit.
    ASSERT_EQ(o.list->currentIndex(), o.row(0));
    const QImage lit = o.drawn(0);
    o.list->setCurrentIndex(o.row(1));
    const QImage plain = o.drawn(0);
    EXPECT_NE(lit, plain) << "the current row looks like any other";
    EXPECT_NE(o.drawn(1), lit);

    // Focus moved by keyboard: the current row is ringed as well.
    o.list->setCurrentIndex(o.row(0));
    o.window->setAttribute(Qt::WA_KeyboardFocusChange);
    const QImage ringed = o.drawn(0);
    EXPECT_NE(ringed, lit);
    // Without focus the list shows no current row.
    o.window->content()->cancelButton()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(o.drawn(0), plain);
}

TEST(SmartCleanReviewKeys, SpaceFlipsOnlyTheRowDrawnAsCurrent)
{
    OpenReview o;
    ASSERT_NE(o.list, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), o.list);
    SmartCleanReview *review = o.window->content();
    const QSet<QString> caches = review->sections().at(0).ids;

    // The current row scrolled out of sight: Space brings it back into view and flips nothing.
    o.list->verticalScrollBar()->setValue(o.list->verticalScrollBar()->maximum());
    ASSERT_FALSE(o.list->viewport()->rect().contains(o.list->visualRect(o.row(0))));
    QTest::keyClick(o.list, Qt::Key_Space);
    EXPECT_TRUE(review->keep().isEmpty());
    EXPECT_TRUE(o.list->viewport()->rect().contains(o.list->visualRect(o.row(0))));
    // In view, it flips the current row: the header, and with it its section.
    QTest::keyClick(o.list, Qt::Key_Space);
    EXPECT_EQ(review->keep(), caches);
    // Down to the first item: Space ticks that item alone.
    QTest::keyClick(o.list, Qt::Key_Down);
    ASSERT_EQ(o.list->currentIndex(), o.row(1));
    QTest::keyClick(o.list, Qt::Key_Space);
    EXPECT_EQ(review->keep().size(), caches.size() - 1);
    EXPECT_FALSE(review->keep().contains(review->sections().at(0).items.at(0).path()));

    // No current row: nothing is drawn as current, and Space does nothing.
    const QSet<QString> before = review->keep();
    o.list->setCurrentIndex(QModelIndex());
    QTest::keyClick(o.list, Qt::Key_Space);
    EXPECT_EQ(review->keep(), before);
    EXPECT_TRUE(o.window->isVisible());
}
