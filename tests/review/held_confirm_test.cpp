// The sheets of the main window that remove, uninstall or quit: a click on their destructive
// button, or Space on it, in the first second after the sheet came forward does nothing; the
// same after the second acts.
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
    int quits = 0;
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
         [](const SheetWindow &w) { return w.quits; }},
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
