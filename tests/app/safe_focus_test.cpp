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

// A key event as the window system sends it, with its auto-repeat flag and its time.
void send(QWidget *to, QEvent::Type type, Qt::Key key, bool autoRepeat, quint64 time = 0)
{
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
    event.setTimestamp(time);
    QApplication::sendEvent(to, &event);
}

// How the button looks, drawn into an image.
QImage look(QWidget *widget) { return widget->grab().toImage(); }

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
    // X repeats a held key as a release and a press with the same time; whether the press says
    // it repeats depends on a race in the toolkit, which a busy machine loses.
    for (const bool flagged : {true, false}) {
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            const std::string name = QKeySequence(key).toString().toStdString() + (flagged ? ", flagged" : ", unflagged");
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
            quint64 time = 5000;
            send(target, QEvent::KeyPress, key, false, time);
            clock.pass(1200ms);
            for (int i = 0; i < 5; ++i) {
                time += 33;
                send(target, QEvent::KeyRelease, key, flagged, time);
                send(target, QEvent::KeyPress, key, flagged, time);
            }
            clock.pass(1500ms);
            send(target, QEvent::KeyRelease, key, false, time + 20);
            // A release whose press was never seen.
            send(target, QEvent::KeyRelease, key, false, time + 40);
            EXPECT_EQ(s.removed + s.cancelled, 0) << name;
            // A press of its own, after the key was up, acts.
            send(target, QEvent::KeyPress, key, false, time + 300);
            send(target, QEvent::KeyRelease, key, false, time + 380);
            EXPECT_EQ(key == Qt::Key_Space ? s.removed : s.cancelled, 1) << name;
        }
    }
}

TEST(SafeFocus, NothingInTheWindowChangesInItsFirstSecondButCancel)
{
    using namespace std::chrono_literals;
    struct Case {
        const char *name;
        std::function<void(Sheet &, SteppedArmingClock &)> act;
    };
    const QList<Case> cases = {
        {"Tab and Space, over every control",
         [](Sheet &s, SteppedArmingClock &) {
             s.box->setFocus(Qt::TabFocusReason);
             for (int i = 0; i < 4; ++i) {
                 press(Qt::Key_Space);
                 press(Qt::Key_Return);
                 press(Qt::Key_Tab);
             }
         }},
        {"clicks on every control",
         [](Sheet &s, SteppedArmingClock &) {
             for (QWidget *w : std::initializer_list<QWidget *>{s.box, s.check, s.remove})
                 QTest::mouseClick(w, Qt::LeftButton);
         }},
        {"a press before the second, its release after",
         [](Sheet &s, SteppedArmingClock &clock) {
             QTest::mousePress(s.box, Qt::LeftButton);
             clock.passHold();
             QTest::mouseRelease(s.box, Qt::LeftButton);
         }},
    };
    for (const Case &c : cases) {
        for (const std::chrono::milliseconds at : {0ms, 200ms, 999ms}) {
            SteppedArmingClock clock;
            Sheet s;
            clock.pass(at);
            c.act(s, clock);
            EXPECT_FALSE(s.box->isChecked()) << c.name << " at " << at.count() << " ms";
            EXPECT_TRUE(s.check->isEnabled()) << c.name << " at " << at.count() << " ms";
            EXPECT_EQ(s.removed + s.cancelled, 0) << c.name << " at " << at.count() << " ms";
        }
    }
    // Escape and a click on Cancel act at once.
    for (const bool click : {false, true}) {
        SteppedArmingClock clock;
        Sheet s;
        QObject::connect(s.cancel, &QPushButton::clicked, &s.dialog, &QDialog::reject);
        if (click)
            QTest::mouseClick(s.cancel, Qt::LeftButton);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(s.dialog.isVisible()) << (click ? "a click on Cancel" : "Escape");
    }
    // The same keys once the second is over.
    HeldSheet held;
    Sheet &s = held.sheet;
    s.box->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_TRUE(s.box->isChecked());
    QTest::mouseClick(s.box, Qt::LeftButton);
    EXPECT_FALSE(s.box->isChecked());
}

TEST(SafeFocus, ADestructiveButtonShownOrEnabledLaterWaitsASecondOfItsOwn)
{
    using namespace std::chrono_literals;
    for (const bool shown : {true, false}) {
        const char *name = shown ? "shown later" : "enabled later";
        SteppedArmingClock clock;
        Sheet s;
        if (shown)
            s.remove->hide();
        else
            s.remove->setEnabled(false);
        clock.pass(5s);
        s.remove->setVisible(true);
        s.remove->setEnabled(true);
        const qint64 since = clock.now;
        for (const std::chrono::milliseconds at : {0ms, 300ms, 999ms}) {
            clock.now = since + at.count();
            QTest::mouseClick(s.remove, Qt::LeftButton);
            s.remove->setFocus(Qt::TabFocusReason);
            press(Qt::Key_Space);
            // Return might press it: it waits too, except on Cancel.
            QTest::keyClick(s.box, Qt::Key_Return);
            EXPECT_EQ(s.removed, 0) << name << " at " << at.count() << " ms";
        }
        // The rest of the window is not held back meanwhile.
        QTest::mouseClick(s.box, Qt::LeftButton);
        EXPECT_TRUE(s.box->isChecked()) << name;
        clock.now = since + 1000;
        QTest::mouseClick(s.remove, Qt::LeftButton);
        EXPECT_EQ(s.removed, 1) << name;
    }
}

TEST(SafeFocus, TheDestructiveButtonIsDrawnDisabledUntilItCanAct)
{
    using namespace std::chrono_literals;
    SteppedArmingClock clock;
    Sheet s;
    // How it looks disabled and enabled, drawn by the sheet's own rules.
    clock.pass(5s);
    const QImage live = look(s.remove);
    s.remove->setEnabled(false);
    const QImage disabled = look(s.remove);
    ASSERT_NE(live, disabled);

    s.remove->setEnabled(true);
    clock.pass(200ms);
    EXPECT_EQ(look(s.remove), disabled) << "at 0.2 s";
    EXPECT_TRUE(s.remove->isEnabled()) << "the sheet's own rule is untouched";
    clock.pass(1300ms);
    EXPECT_EQ(look(s.remove), live) << "at 1.5 s";

    // Back in front, with the focus the user left on it: it keeps focus and is drawn disabled
    // again for its second.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), s.remove);
    const QImage focusedLive = look(s.remove);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    s.dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.dialog));
    EXPECT_EQ(QApplication::focusWidget(), s.remove);
    EXPECT_NE(look(s.remove), focusedLive);
    clock.passHold();
    EXPECT_EQ(look(s.remove), focusedLive);
    EXPECT_EQ(QApplication::focusWidget(), s.remove);
}

// Drawing a held button disabled leaves it as the sheet set it: one the sheet (or the sheet
// as a whole) disabled before or during its first second is still disabled after it, is drawn
// so, and takes no click nor Space.
TEST(SafeFocus, ADisabledDestructiveButtonStaysDisabledAfterItsSecond)
{
    using namespace std::chrono_literals;
    QImage disabledLook;
    {
        SteppedArmingClock clock;
        Sheet s;
        clock.pass(5s);
        s.remove->setEnabled(false);
        disabledLook = look(s.remove);
    }
    struct Case {
        const char *name;
        std::function<void(Sheet &)> disable;
        std::chrono::milliseconds at; // into the window's first second
    };
    const QList<Case> cases = {
        {"the button, as the window opens", [](Sheet &s) { s.remove->setEnabled(false); }, 0ms},
        {"the button, after it was drawn held", [](Sheet &s) { s.remove->setEnabled(false); }, 500ms},
        {"the whole sheet", [](Sheet &s) { s.dialog.setEnabled(false); }, 300ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SteppedArmingClock clock;
        Sheet s;
        clock.pass(200ms);
        look(s.remove); // drawn held
        clock.pass(c.at);
        c.disable(s);
        // Drawn (and so held) again while disabled, and once more at the end of the second.
        look(s.remove);
        QCoreApplication::processEvents();
        clock.passHold();
        look(s.remove);
        QCoreApplication::processEvents();
        EXPECT_FALSE(s.remove->isEnabled());
        EXPECT_EQ(look(s.remove), disabledLook);
        QTest::mouseClick(s.remove, Qt::LeftButton);
        s.remove->setFocus(Qt::TabFocusReason);
        QTest::keyClick(s.remove, Qt::Key_Space);
        EXPECT_EQ(s.removed, 0);
        // Enabled again by the sheet, it waits its own second and then acts.
        s.dialog.setEnabled(true);
        s.remove->setEnabled(true);
        QTest::mouseClick(s.remove, Qt::LeftButton);
        EXPECT_EQ(s.removed, 0) << "enabled this moment";
        clock.passHold();
        QTest::mouseClick(s.remove, Qt::LeftButton);
        EXPECT_EQ(s.removed, 1);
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
