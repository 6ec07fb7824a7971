// The focus rule of sheets that remove, uninstall or quit, on a small sheet of its own: which
// moves of focus reach the destructive button, where focus goes instead, and which keys and
// clicks act in the first second of the sheet's window.
#include "ArmingClock.h"
#include "SafeFocus.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Tab order as in the review sheet: a tick box, Cancel, a button that disables itself when
// pressed, the destructive button.
struct Sheet {
    QDialog dialog;
    QCheckBox *box = new QCheckBox(QStringLiteral("Option"), &dialog);
    QPushButton *cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    QPushButton *check = new QPushButton(QStringLiteral("Check"), &dialog);
    QPushButton *remove = new QPushButton(QStringLiteral("Remove"), &dialog);
    int removed = 0;
    int cancelled = 0;

    explicit Sheet(bool restOnBox = false)
    {
        auto *layout = new QVBoxLayout(&dialog);
        for (QPushButton *b : {check, cancel, remove})
            b->setAutoDefault(false);
        for (QWidget *w : std::initializer_list<QWidget *>{box, cancel, check, remove})
            layout->addWidget(w);
        QObject::connect(check, &QPushButton::clicked, check, [this] { check->setEnabled(false); });
        QObject::connect(remove, &QPushButton::clicked, remove, [this] { ++removed; });
        QObject::connect(cancel, &QPushButton::clicked, cancel, [this] { ++cancelled; });
        auto *focus = new SafeFocus(&dialog, restOnBox ? static_cast<QWidget *>(box) : cancel);
        focus->addDestructive(remove);
        focus->setCancel(cancel);
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
};

void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

// A key event as the window system sends it, auto-repeat included.
void send(QWidget *to, QEvent::Type type, Qt::Key key, bool autoRepeat)
{
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(to, &event);
}

// A sheet whose window has been in front long enough for its keys to count.
struct HeldSheet {
    SteppedArmingClock clock;
    Sheet sheet;
    explicit HeldSheet(bool restOnBox = false) : sheet(restOnBox) { clock.passHold(); }
};

} // namespace

TEST(SafeFocus, FocusQtHandsOutNeverLandsOnTheDestructiveButton)
{
    struct Case {
        const char *name;
        std::function<void(Sheet &)> act;
    };
    const QList<Case> cases = {
        {"opening", [](Sheet &) {}},
        {"the focused control disables itself",
         [](Sheet &s) {
             s.check->setFocus(Qt::TabFocusReason);
             press(Qt::Key_Space);
             EXPECT_FALSE(s.check->isEnabled());
         }},
        {"the focused control is hidden",
         [](Sheet &s) {
             s.check->setFocus(Qt::TabFocusReason);
             s.check->hide();
         }},
        {"code focuses the button", [](Sheet &s) { s.remove->setFocus(Qt::OtherFocusReason); }},
        {"the window's own chain", [](Sheet &s) { s.remove->setFocus(Qt::TabFocusReason); }},
    };
    for (const Case &c : cases) {
        HeldSheet held;
        Sheet &s = held.sheet;
        c.act(s);
        EXPECT_EQ(QApplication::focusWidget(), s.cancel) << c.name;
        // Space on Cancel cancels; nothing is removed either way.
        press(Qt::Key_Return);
        EXPECT_EQ(s.removed, 0) << c.name;
        EXPECT_EQ(s.cancelled, 1) << c.name << ": a focused Cancel takes Return";
    }
}

TEST(SafeFocus, TheUserReachesTheButtonWithTabOrAClick)
{
    {
        HeldSheet held;
        Sheet &s = held.sheet;
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), s.remove) << "Tab from a live control";
        press(Qt::Key_Space);
        EXPECT_EQ(s.removed, 1);
        // Back with Shift+Tab, then forward again.
        press(Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), s.check);
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), s.remove);
        // Over a disabled control, as in the review sheet after its check.
        s.check->setEnabled(false);
        s.cancel->setFocus(Qt::MouseFocusReason);
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), s.remove);
    }
    {
        HeldSheet held;
        Sheet &s = held.sheet;
        QTest::mouseClick(s.remove, Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), s.remove);
        EXPECT_EQ(s.removed, 1);
    }
}

TEST(SafeFocus, TheSafeDefaultMayBeAnotherControl)
{
    // A sheet that rests on a control where Space and Return do nothing harmful.
    HeldSheet held(true);
    Sheet &s = held.sheet;
    EXPECT_EQ(QApplication::focusWidget(), s.box) << "on opening";
    s.check->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), s.box);
    EXPECT_EQ(SafeFocus::of(&s.dialog)->safeDefault(), s.box);
}

TEST(SafeFocus, ConfirmingKeysAndClicksWaitASecondAfterTheWindowComesForward)
{
    using namespace std::chrono_literals;
    // The user Tabs to the button at once (focus may go there), then acts at a time after the
    // window became active.
    struct Case {
        const char *name;
        std::function<void(Sheet &)> act;
        bool removes; // once the second has passed
    };
    const QList<Case> cases = {
        {"Space on the button",
         [](Sheet &s) {
             press(Qt::Key_Tab);
             press(Qt::Key_Tab);
             EXPECT_EQ(QApplication::focusWidget(), s.remove);
             press(Qt::Key_Space);
         },
         true},
        {"a click on the button",
         [](Sheet &s) {
             QTest::mouseClick(s.remove, Qt::LeftButton);
             if (!s.removed) {
                 EXPECT_NE(QApplication::focusWidget(), s.remove) << "an early click leaves no focus on it";
             }
         },
         true},
        {"Return on Cancel", [](Sheet &s) { QTest::keyClick(s.cancel, Qt::Key_Return); }, false},
        {"Enter on Cancel", [](Sheet &s) { QTest::keyClick(s.cancel, Qt::Key_Enter); }, false},
    };
    for (const Case &c : cases) {
        for (const std::chrono::milliseconds at : {0ms, 100ms, 500ms, 999ms, 1000ms, 1200ms}) {
            SteppedArmingClock clock;
            Sheet s;
            clock.pass(at);
            c.act(s);
            const bool acts = at >= ConfirmArming::kDelay;
            EXPECT_EQ(s.removed, acts && c.removes ? 1 : 0) << c.name << " at " << at.count() << " ms";
            EXPECT_EQ(s.cancelled, acts && !c.removes ? 1 : 0) << c.name << " at " << at.count() << " ms";
        }
    }
}

TEST(SafeFocus, OnlyAPressThatStartedInTheArmedWindowActs)
{
    using namespace std::chrono_literals;
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SteppedArmingClock clock;
        Sheet s;
        QWidget *target = key == Qt::Key_Space ? static_cast<QWidget *>(s.remove) : s.cancel;
        if (key == Qt::Key_Space) {
            press(Qt::Key_Tab);
            press(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), s.remove);
        }
        // Held from before the window came: its first press lands in the first second, its
        // repeats and its release after it.
        send(target, QEvent::KeyPress, key, false);
        clock.pass(1200ms);
        for (int i = 0; i < 5; ++i) {
            send(target, QEvent::KeyRelease, key, true);
            send(target, QEvent::KeyPress, key, true);
        }
        send(target, QEvent::KeyRelease, key, false);
        // A release whose press was never seen.
        send(target, QEvent::KeyRelease, key, false);
        EXPECT_EQ(s.removed + s.cancelled, 0) << QKeySequence(key).toString().toStdString();
        // A new press now acts.
        QTest::keyClick(target, key);
        EXPECT_EQ(key == Qt::Key_Space ? s.removed : s.cancelled, 1) << QKeySequence(key).toString().toStdString();
    }
}

TEST(SafeFocus, TheSecondStartsAgainWhenTheWindowComesBack)
{
    using namespace std::chrono_literals;
    SteppedArmingClock clock;
    Sheet s;
    clock.pass(1200ms);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), s.remove);

    // Another window in front, then this one again: the focus the user left comes back, but
    // Space waits a second again.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    clock.pass(5s);
    s.dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.dialog));
    ASSERT_EQ(QApplication::focusWidget(), s.remove);
    clock.pass(300ms);
    QTest::keyClick(s.remove, Qt::Key_Space);
    QTest::mouseClick(s.remove, Qt::LeftButton);
    EXPECT_EQ(s.removed, 0);
    clock.pass(800ms);
    QTest::keyClick(s.remove, Qt::Key_Space);
    EXPECT_EQ(s.removed, 1);

    // Never while the window is not in front, however long it has been.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    clock.pass(10s);
    QTest::keyClick(s.cancel, Qt::Key_Return);
    EXPECT_EQ(s.cancelled, 0);
}
