// The sheets of the main window that remove, uninstall or quit: in the first second after the
// sheet came forward no key or click changes anything in it but Escape and Cancel; the same
// after the second acts, but not a key held from before, and a button shown later waits a
// second of its own.
#include "ArmingClock.h"
#include "MainView.h"
#include "RemovalButton.h"
#include "RemovalReviewSheet.h"
#include "ReviewSheets.h"
#include "ShellServices.h"
#include "UninstallSheet.h"

#include "../app/AppTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;

const QString kBundle = QStringLiteral("/home/test/Applications/Fixture.app");

// The main window with the real sheets over a model whose removals, quits and process table
// the test sees; the fixture application runs while running is set.
struct SheetWindow {
    SteppedArmingClock clock;
    std::atomic<int> removals = 0; // counted on the removal's worker
    std::atomic<int> quits = 0; // asked on a worker
    bool running = false;
    std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    std::unique_ptr<AppModel> model;
    ShellServices services;
    std::unique_ptr<MainView> window;

    SheetWindow()
    {
        AppModel::Environment env = fakeEnvironment();
        env.removal.uid = 1000;
        env.removal.processes = [this] {
            QList<RunningProcess> all;
            if (running)
                all.append(RunningProcess{ProcessIdentity{4242, 7}, 1000, kBundle + "/Contents/MacOS/Fixture", 1});
            return all;
        };
        env.removal.terminate = [this](const QList<ProcessIdentity> &) { ++quits; };
        const auto remove = [this](const QString &) { ++removals; };
        model = std::make_unique<AppModel>(remove, remove, *settings, std::move(env));
        const InstalledApplication app{QStringLiteral("Fixture"), QStringLiteral("org.example.Fixture"), kBundle};
        ApplicationReport report;
        report.application = app;
        report.areas = {ApplicationArea{ApplicationLocation{kBundle, QStringLiteral("Application"), ApplicationDataKind::bundle, false},
                                        folderEntry(kBundle, {fileEntry(kBundle + "/f", 5'000)})}};
        model->setApplications({app});
        model->setApplicationID(kBundle);
        model->setApplicationReports({{kBundle, report}});
        ReviewSheets::install(services);
        window = std::make_unique<MainView>(*model, services, *settings, QStringLiteral("1.0"));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
    }

    // Opens the sheet and waits until it is in front; the clock stands where it came.
    QDialog *open(bool uninstall)
    {
        if (uninstall)
            model->reviewUninstall();
        else {
            model->setPending({fileEntry(QStringLiteral("/home/test/Downloads/image.iso"), 400'000'000)});
            model->setShowReview(true);
        }
        QDialog *dialog = uninstall ? window->uninstallSheet() : window->reviewSheet();
        if (!dialog)
            return nullptr;
        dialog->activateWindow();
        return QTest::qWaitForWindowActive(dialog) ? dialog : nullptr;
    }
};

} // namespace

TEST(HeldConfirmation, EverySheetThatRemovesOrQuitsHoldsItsButtonForASecond)
{
    struct Case {
        const char *name;
        bool uninstall;
        std::function<QAbstractButton *(SheetWindow &, QDialog *)> button;
        std::function<int(const SheetWindow &)> acted;
    };
    const QList<Case> cases = {
        {"the removal review's button", false,
         [](SheetWindow &, QDialog *d) -> QAbstractButton * { return d->findChild<RemovalReviewSheet *>()->removalButton(); },
         [](const SheetWindow &w) { return w.removals.load(); }},
        {"the uninstall button", true,
         [](SheetWindow &, QDialog *d) -> QAbstractButton * { return d->findChild<UninstallSheet *>()->removalButton(); },
         [](const SheetWindow &w) { return w.removals.load(); }},
        {"the uninstall sheet's Quit", true,
         [](SheetWindow &w, QDialog *d) -> QAbstractButton * {
             w.running = true;
             auto *sheet = d->findChild<UninstallSheet *>();
             sheet->setRunning(true);
             return sheet->quitButton();
         },
         [](const SheetWindow &w) { return w.quits.load(); }},
    };
    for (const Case &c : cases) {
        for (const bool keyboard : {false, true}) {
            SheetWindow w;
            QDialog *dialog = w.open(c.uninstall);
            ASSERT_TRUE(dialog) << c.name;
            QAbstractButton *button = c.button(w, dialog);
            ASSERT_TRUE(button && button->isEnabled() && button->isVisible()) << c.name;
            const qint64 shown = w.clock.now;
            const auto act = [&] {
                if (keyboard) {
                    // The user's Tabs reach it at once; Space is what waits.
                    for (int i = 0; i < 20 && QApplication::focusWidget() != button; ++i)
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                    ASSERT_EQ(QApplication::focusWidget(), button) << c.name;
                    QTest::keyClick(button, Qt::Key_Space);
                } else {
                    QTest::mouseClick(button, Qt::LeftButton);
                }
            };
            for (const std::chrono::milliseconds at : {0ms, 500ms, 999ms}) {
                w.clock.now = shown + at.count();
                act();
                EXPECT_EQ(c.acted(w), 0) << c.name << (keyboard ? ", Space" : ", a click") << " at " << at.count() << " ms";
            }
            EXPECT_TRUE(dialog->isVisible()) << c.name;
            EXPECT_FALSE(w.model->removing()) << c.name;
            w.clock.now = shown + 1200;
            act();
            EXPECT_TRUE(waitUntil([&] { return c.acted(w) == 1; })) << c.name;
            settle();
            EXPECT_EQ(c.acted(w), 1) << c.name << (keyboard ? ", Space" : ", a click") << " at 1.2 s";
        }
    }
}

namespace {

// A key event as the window system sends it, at a time of its own, not flagged as a repeat.
void sendKey(QEvent::Type type, Qt::Key key, quint64 time)
{
    QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"));
    event.setTimestamp(time);
    QApplication::sendEvent(QApplication::focusWidget(), &event);
}

} // namespace

// Space held on the focused button from the sheet's first second: X repeats it as releases and
// presses of one time each, and on a busy machine the presses do not say they repeat.
TEST(HeldConfirmation, ASpaceHeldFromTheFirstSecondRemovesNothing)
{
    for (const bool uninstall : {false, true}) {
        const char *name = uninstall ? "uninstall" : "removal review";
        SheetWindow w;
        QDialog *dialog = w.open(uninstall);
        ASSERT_TRUE(dialog) << name;
        QAbstractButton *button = uninstall ? static_cast<QAbstractButton *>(dialog->findChild<UninstallSheet *>()->removalButton())
                                            : dialog->findChild<RemovalReviewSheet *>()->removalButton();
        const qint64 shown = w.clock.now;
        for (int i = 0; i < 20 && QApplication::focusWidget() != button; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), button) << name;
        quint64 time = 70'000;
        w.clock.now = shown + 200;
        sendKey(QEvent::KeyPress, Qt::Key_Space, time);
        for (qint64 at = 700; at < 2500; at += 33) {
            w.clock.now = shown + at;
            time += 33;
            sendKey(QEvent::KeyRelease, Qt::Key_Space, time);
            sendKey(QEvent::KeyPress, Qt::Key_Space, time);
        }
        sendKey(QEvent::KeyRelease, Qt::Key_Space, time + 10);
        settle();
        EXPECT_EQ(w.removals.load(), 0) << name;
        EXPECT_FALSE(w.model->removing()) << name;
        EXPECT_TRUE(dialog->isVisible()) << name;
        // Up, then pressed again: that acts.
        sendKey(QEvent::KeyPress, Qt::Key_Space, time + 200);
        sendKey(QEvent::KeyRelease, Qt::Key_Space, time + 260);
        EXPECT_TRUE(waitUntil([&] { return w.removals.load() == 1; })) << name;
    }
}

// Keys and clicks meant for another window change nothing in a sheet's first second: not the
// ticks, not the app-wide Trash choice, not the check; Escape and Cancel act at once.
TEST(HeldConfirmation, KeysAndClicksInASheetsFirstSecondChangeNothing)
{
    using namespace std::chrono_literals;
    for (const bool uninstall : {false, true}) {
        for (const bool keyboard : {true, false}) {
            const std::string name = std::string(uninstall ? "uninstall" : "removal review") + (keyboard ? ", Tab+Space" : ", clicks");
            SheetWindow w;
            const QPointer<QDialog> dialog = w.open(uninstall);
            ASSERT_TRUE(dialog) << name;
            const QSet<QString> selection = w.model->uninstallSelection();
            ASSERT_FALSE(selection.isEmpty() && uninstall) << name;
            ASSERT_TRUE(w.model->removalMovesToTrash()) << name;
            const QPointer<RemovalReviewSheet> review = dialog->findChild<RemovalReviewSheet *>();
            const qint64 shown = w.clock.now;
            for (const std::chrono::milliseconds at : {0ms, 200ms, 999ms}) {
                w.clock.now = shown + at.count();
                if (keyboard) {
                    for (int i = 0; i < 12 && dialog && dialog->isVisible(); ++i) {
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
                    }
                } else if (dialog) {
                    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
                        if (b->isVisible() && b->text() != QStringLiteral("Cancel"))
                            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                }
                settle();
                const std::string when = name + " at " + std::to_string(at.count()) + " ms";
                EXPECT_EQ(w.model->uninstallSelection(), selection) << when;
                EXPECT_TRUE(w.model->removalMovesToTrash()) << when;
                const QVariant stored = w.settings->value(QStringLiteral("removalMovesToTrash"));
                EXPECT_TRUE(!stored.isValid() || stored.toBool()) << when;
                if (review) {
                    EXPECT_FALSE(review->safety().running() || review->safety().verdicts().has_value()) << when;
                }
                EXPECT_EQ(w.removals.load(), 0) << when;
                ASSERT_TRUE(dialog && dialog->isVisible()) << when;
            }
        }
    }
    // Escape, and a click on Cancel, at once.
    for (const bool uninstall : {false, true}) {
        for (const bool click : {false, true}) {
            SheetWindow w;
            QDialog *dialog = w.open(uninstall);
            ASSERT_TRUE(dialog);
            if (click) {
                QAbstractButton *cancel = uninstall ? static_cast<QAbstractButton *>(dialog->findChild<UninstallSheet *>()->cancelButton())
                                                    : dialog->findChild<RemovalReviewSheet *>()->cancelButton();
                QTest::mouseClick(cancel, Qt::LeftButton);
            } else {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            }
            // Escape animates Cancel's click.
            EXPECT_TRUE(waitUntil([&] { return !(uninstall ? w.model->showUninstall() : w.model->showReview()); }, 1000))
                << (click ? "Cancel" : "Escape");
        }
    }
}

// The uninstall sheet's "Quit" banner, shown long after the sheet came forward, waits a second
// of its own, drawn disabled meanwhile.
TEST(HeldConfirmation, TheQuitBannerWaitsASecondOfItsOwn)
{
    SheetWindow w;
    QDialog *dialog = w.open(true);
    ASSERT_TRUE(dialog);
    auto *sheet = dialog->findChild<UninstallSheet *>();
    w.clock.now += 5000;
    w.running = true;
    sheet->setRunning(true);
    QAbstractButton *quit = sheet->quitButton();
    ASSERT_TRUE(quit->isVisible() && quit->isEnabled());
    const qint64 shown = w.clock.now;
    const QImage held = quit->grab().toImage();
    for (const qint64 at : {0, 275, 999}) {
        w.clock.now = shown + at;
        QTest::mouseClick(quit, Qt::LeftButton);
        settle();
        EXPECT_EQ(w.quits, 0) << at << " ms";
        EXPECT_EQ(quit->grab().toImage(), held) << at << " ms";
    }
    w.clock.now = shown + 1000;
    EXPECT_NE(quit->grab().toImage(), held) << "drawn live once it can act";
    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return w.quits == 1; }));
}
