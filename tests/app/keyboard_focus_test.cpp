// Keyboard focus kit-wide: Tab follows the reading order into a card's own buttons, and a
// window opened from the keyboard shows its focus at once.
#include "KeyboardFocus.h"
#include "ReadingOrder.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The focus widget is looked up at the moment of the call, so repeated presses follow the focus
// from one widget to the next.
void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

// Qt keeps this flag on the window, not on the widget that has focus, so callers pass the
// top-level window.
bool showsFocus(const QWidget *window) { return window->testAttribute(Qt::WA_KeyboardFocusChange); }

} // namespace

TEST(ReadingOrder, TabVisitsTheButtonsOnACardBeforeWhatComesBelowIt)
{
    // As on the Overview: a clickable card with its own button, and a button below the cards
    // made before that card's button.
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *card = new QPushButton(QStringLiteral("Clean up"), &window);
    card->setFocusPolicy(Qt::TabFocus);
    // Qt's Tab chain starts out in the order widgets are made: card, below, scan, list. Left so,
    // Tab from the card would reach below first; the expected walk is scan, list, below.
    auto *below = new QPushButton(QStringLiteral("Live status"), &window);
    auto *cardLayout = new QVBoxLayout(card);
    auto *scan = new QPushButton(QStringLiteral("Scan now"), card);
    cardLayout->addWidget(scan);
    auto *list = new QListWidget(&window); // its own parts stay its own
    list->addItem(QStringLiteral("row"));
    column->addWidget(card);
    column->addWidget(list);
    column->addWidget(below);
    // The element type is spelled out because it can't be deduced from a mix of button and list
    // pointers.
    for (QWidget *w : std::initializer_list<QWidget *>{card, scan, list, below})
        w->setFocusPolicy(Qt::StrongFocus);
    ReadingOrder::apply(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    card->setFocus(Qt::TabFocusReason);
    QList<QWidget *> visited;
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    EXPECT_EQ(visited, (QList<QWidget *>{scan, list, below}));
}

TEST(KeyboardFocus, AWindowOpenedFromTheKeyboardShowsItsFocusAtOnce)
{
    QWidget main;
    auto *layout = new QVBoxLayout(&main);
    auto *open = new QPushButton(QStringLiteral("Review removal"), &main);
    layout->addWidget(open);
    // Declared after main, which is its parent, so it is destroyed first and main has no child
    // left to delete a second time.
    std::unique_ptr<QDialog> sheet;
    QObject::connect(open, &QPushButton::clicked, &main, [&] {
        sheet = std::make_unique<QDialog>(&main);
        auto *list = new QListWidget(sheet.get());
        list->addItems({QStringLiteral("a"), QStringLiteral("b")});
        (new QVBoxLayout(sheet.get()))->addWidget(list);
        // Focus is set in code before the sheet is shown, so the flag on the sheet can't come from
        // a Tab press.
        list->setFocus();
        sheet->show();
    });
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    // The last row is the control: the same Space key with no KeyboardFocus alive leaves the flag
    // off, so the first row's true is the rule's doing.
    const struct {
        const char *how;
        bool rule;
        std::function<void()> act;
        bool shown;
    } cases[] = {
        {"Space on the button", true, [&] { QTest::keyClick(open, Qt::Key_Space); }, true},
        {"a click on the button", true, [&] { QTest::mouseClick(open, Qt::LeftButton); }, false},
        {"Space, without the rule", false, [&] { QTest::keyClick(open, Qt::Key_Space); }, false},
    };
    for (const auto &c : cases) {
        // Made and destroyed within one pass, so whatever a rule remembers of the last input
        // doesn't reach the next case.
        std::unique_ptr<KeyboardFocus> rule(c.rule ? new KeyboardFocus(qApp) : nullptr);
        open->setFocus(Qt::OtherFocusReason);
        main.setAttribute(Qt::WA_KeyboardFocusChange, false);
        c.act();
        ASSERT_TRUE(sheet) << c.how;
        sheet->activateWindow();
        // QApplication::focusWidget() belongs to the active window, so the sheet must be active
        // before its list can be looked for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet.get(); })) << c.how;
        ASSERT_TRUE(qobject_cast<QListWidget *>(QApplication::focusWidget())) << c.how;
        EXPECT_EQ(showsFocus(sheet.get()), c.shown) << c.how;
        sheet.reset();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &main; }));
    }
}

TEST(KeyboardFocus, FocusTheAppMovesShowsWhileTheKeyboardIsInUse)
{
    const KeyboardFocus rule(qApp);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QPushButton(QStringLiteral("Search"), &window);
    auto *list = new QListWidget(&window);
    layout->addWidget(field);
    layout->addWidget(list);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // After a click, focus the app moves shows nothing; after a key, it shows.
    QTest::mouseClick(field, Qt::LeftButton);
    window.setAttribute(Qt::WA_KeyboardFocusChange, false);
    list->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(showsFocus(&window));
    // The list is empty, so Down moves neither focus nor a row; it just counts as a key press
    // before the app moves the focus.
    QTest::keyClick(list, Qt::Key_Down);
    field->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(showsFocus(&window));
    // A click that moves focus shows no ring, even after the keyboard had moved it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton);
    // An item view takes its mouse input on the viewport, which passes the focus on to the list.
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_FALSE(showsFocus(&window));
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_TRUE(showsFocus(&window));
}
