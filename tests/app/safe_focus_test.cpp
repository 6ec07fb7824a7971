// The focus rule of sheets that remove, uninstall or quit, on a small sheet of its own: which
// moves of focus reach the destructive button, and where focus goes instead.
#include "SafeFocus.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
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
        Sheet s;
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
        Sheet s;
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
        Sheet s;
        QTest::mouseClick(s.remove, Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), s.remove);
        EXPECT_EQ(s.removed, 1);
    }
}

TEST(SafeFocus, TheSafeDefaultMayBeAnotherControl)
{
    // A sheet that rests on a control where Space and Return do nothing harmful.
    Sheet s(true);
    EXPECT_EQ(QApplication::focusWidget(), s.box) << "on opening";
    s.check->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), s.box);
    EXPECT_EQ(SafeFocus::of(&s.dialog)->safeDefault(), s.box);
}
