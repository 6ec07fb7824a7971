// Keyboard focus stays in sight: whatever takes focus inside a scrolling page, pane or sheet
// other than by a click is scrolled into view, wherever the focus came from.
#include "ScrollColumn.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A sidebar button, a scrolling column of 20 buttons 40 px high in a 200 px window, and a
// button after it, in that Tab order. The column is a page's scroll column, or a plain scroll
// area that follows the same rule (a settings pane, a sheet's list).
struct ScrollingWindow {
    QWidget window;
    QPushButton *sidebar = nullptr;
    QScrollArea *area = nullptr;
    QList<QPushButton *> buttons;
    QPushButton *after = nullptr;

    explicit ScrollingWindow(bool pageColumn)
    {
        auto *row = new QHBoxLayout(&window);
        sidebar = new QPushButton(QStringLiteral("Overview"), &window);
        row->addWidget(sidebar);
        if (pageColumn) {
            area = new ScrollColumn(&window);
        } else {
            area = new QScrollArea(&window);
            area->setWidgetResizable(true);
            ScrollColumn::keepFocusInView(area);
        }
        area->setFocusPolicy(Qt::NoFocus); // as the window's page column: its controls take the focus
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        for (int i = 0; i < 20; ++i) {
            auto *b = new QPushButton(QStringLiteral("Button %1").arg(i), content);
            b->setFixedHeight(40);
            b->setFocusPolicy(Qt::StrongFocus);
            column->addWidget(b);
            buttons << b;
        }
        if (auto *page = qobject_cast<ScrollColumn *>(area))
            page->setContent(content);
        else
            area->setWidget(content);
        row->addWidget(area, 1);
        after = new QPushButton(QStringLiteral("After"), &window);
        row->addWidget(after);
        window.resize(400, 200);
        window.show();
        window.activateWindow();
    }
    QScrollBar *bar() const { return area->verticalScrollBar(); }
    // The whole button shows in the viewport.
    bool inView(const QWidget *w) const
    {
        const QRect shown(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        return area->viewport()->rect().contains(shown);
    }
};

void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

} // namespace

TEST(FocusInView, KeyboardFocusIsScrolledIntoViewWhereverItComesFrom)
{
    const struct {
        const char *how;
        bool scrolledDown; // where the column stands before
        std::function<void(ScrollingWindow &)> move;
        int expected; // the button that takes focus
    } cases[] = {
        {"Tab from the sidebar into a column scrolled down", true,
         [](ScrollingWindow &w) {
             w.sidebar->setFocus(Qt::OtherFocusReason);
             press(Qt::Key_Tab);
         },
         0},
        {"Shift+Tab from after a column at its top", false,
         [](ScrollingWindow &w) {
             w.after->setFocus(Qt::OtherFocusReason);
             press(Qt::Key_Backtab);
         },
         19},
        {"Tab inside the column", false,
         [](ScrollingWindow &w) {
             w.buttons[3]->setFocus(Qt::OtherFocusReason);
             for (int i = 0; i < 6; ++i)
                 press(Qt::Key_Tab);
         },
         9},
        {"the app moving focus", true, [](ScrollingWindow &w) { w.buttons[1]->setFocus(Qt::OtherFocusReason); }, 1},
    };
    for (bool pageColumn : {true, false}) {
        for (const auto &c : cases) {
            ScrollingWindow w(pageColumn);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
            w.bar()->setValue(c.scrolledDown ? w.bar()->maximum() : 0);
            ASSERT_FALSE(w.inView(w.buttons[c.expected])) << c.how;
            c.move(w);
            EXPECT_EQ(QApplication::focusWidget(), w.buttons[c.expected]) << c.how;
            EXPECT_TRUE(w.inView(w.buttons[c.expected])) << c.how << (pageColumn ? " (page)" : " (pane)");
        }
    }
}

TEST(FocusInView, AClickLeavesTheColumnWhereItIs)
{
    ScrollingWindow w(true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    w.bar()->setValue(0);
    // A button cut by the bottom edge: the click lands on its visible part.
    QPushButton *cut = nullptr;
    for (QPushButton *b : std::as_const(w.buttons)) {
        const int top = b->mapTo(w.area->viewport(), QPoint(0, 0)).y();
        if (top < w.area->viewport()->height() && top + b->height() > w.area->viewport()->height()) {
            cut = b;
            break;
        }
    }
    ASSERT_TRUE(cut);
    QTest::mouseClick(cut, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(QApplication::focusWidget(), cut);
    EXPECT_EQ(w.bar()->value(), 0);
}
