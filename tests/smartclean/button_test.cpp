// The Smart Clean button and the dome style: look per state, the tap, the circular hit area
// and the sizes that follow the diameter.
#include "AppTheme.h"
#include "DomeButton.h"
#include "Fixtures.h"
#include "SettingsStore.h"
#include "SmartCleanButton.h"
#include "SmartCleanTestSupport.h"
#include "Style.h"
#include "ThemePaint.h"
#include "ThemeStore.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Kind = SmartCleaner::State::Kind;

// A controller whose scan finds one cache folder of a fixture home, and fakes for the rest.
struct ButtonHarness {
    // Members are destroyed in reverse order, so the cleaner goes before the settings it points to
    // and before the folders on disk.
    FixtureTree tree;
    std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
    // Shared with the scan lambda, which takes its own copy of the pointer. Atomic because the
    // scan may run away from the test's thread.
    std::shared_ptr<std::atomic<int>> scans = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<SmartCleaner> cleaner;

    ButtonHarness()
    {
        const QString home = tree.mkdir(QStringLiteral("home"));
        const QString item = tree.mkdir(QStringLiteral("home/Library/Caches/thing"));
        SmartCleaner::Services s;
        s.home = home;
        s.profile = PlatformProfile::linux(home);
        s.scan = [item, scans = scans](const QString &, const QList<CleanupCategory> &, const QDateTime &) {
            ++*scans;
            CleanupResult r;
            // The 4096 bytes are a claimed size for an empty folder; they come back later as "4 KB
            // freed".
            r.groups.append(JunkGroup{QStringLiteral("Application caches"), {}, {},
                                      {listedNow(DiskEntry(item, 4096, true, false, std::nullopt, {}, false))}});
            return r;
        };
        // Returning without a throw counts as a removal, so the folder stays on disk and the clean
        // still reports success.
        s.remove = [](const QString &, bool) {};
        // The callback is dropped, so the finished state is not reset to idle while a test still
        // looks at it.
        s.sleep = [](std::chrono::milliseconds, QObject *, std::function<void()>) {};
        s.settings = settings.get();
        s.presenter = presenter;
        cleaner = std::make_unique<SmartCleaner>(std::move(s));
    }
};

void tapCentre(SmartCleanButton &button)
{
    DomeButton *dome = button.dome();
    QTest::mouseClick(dome, Qt::LeftButton, {}, dome->rect().center());
}

} // namespace

// The expected numbers give the ratios: text 0.13, icon 0.2 and dome 0.85 of the diameter. At 70
// the text would be 9.1, so the expected 10 shows a lower limit.
TEST(SmartCleanButton, SizesFollowTheDiameter)
{
    EXPECT_DOUBLE_EQ(SmartCleanButton::textPixelSize(104), 13.52);
    EXPECT_DOUBLE_EQ(SmartCleanButton::iconPixelSize(104), 20.8);
    EXPECT_DOUBLE_EQ(SmartCleanButton::textPixelSize(70), 10);
    EXPECT_DOUBLE_EQ(SmartCleanButton::iconPixelSize(70), 14);
    EXPECT_DOUBLE_EQ(DomeButtonStyle(104).domeDiameter(), 88.4);
    EXPECT_DOUBLE_EQ(DomeButtonStyle(150).domeDiameter(), 127.5);
    // Pressed, the dome shrinks to 97.5 % and sinks 2 points in all.
    EXPECT_DOUBLE_EQ(DomeButtonStyle::pose(1).scale, 0.975);
    // Compares two poses because the resting dome may have an offset of its own.
    EXPECT_DOUBLE_EQ(DomeButtonStyle::pose(1).offsetY - DomeButtonStyle::pose(0).offsetY, 2);

    ButtonHarness h;
    SmartCleanButton button(92, *h.cleaner);
    EXPECT_EQ(button.dome()->size(), QSize(92, 92));
    // 2.2 × 92 is 202.4, cut to 202 whole points.
    EXPECT_LE(button.statusLabel()->maximumWidth(), int(2.2 * 92));
}

TEST(SmartCleanButton, LookPerStateAndTheTap)
{
    ButtonHarness h;
    // Declared after the harness, so the button goes first and its reference to the cleaner stays
    // valid.
    SmartCleanButton button(104, *h.cleaner);
    button.show();
    EXPECT_TRUE(button.dome()->isEnabled());
    EXPECT_FALSE(button.ringShown());
    EXPECT_EQ(button.symbolName(), QStringLiteral("sparkles"));
    EXPECT_EQ(button.statusLabel()->text(), QStringLiteral("Clears caches, logs, and build files apps rebuild"));

    // A tap outside the circle (the square's corner) does nothing.
    QTest::mouseClick(button.dome(), Qt::LeftButton, {}, QPoint(2, 2));
    // In a square of 104 the centre is (52, 52), so (2, 2) lies about 70.7 away, beyond the radius
    // of 52.
    EXPECT_EQ(h.cleaner->state().kind, Kind::idle);

    tapCentre(button);
    // The click itself moves the state on; no events are run before this check. The scan's result
    // needs the event loop, hence the wait below.
    EXPECT_EQ(h.cleaner->state().kind, Kind::scanning);
    EXPECT_FALSE(button.dome()->isEnabled());
    EXPECT_TRUE(button.ringShown());
    EXPECT_EQ(button.statusLabel()->text(), QStringLiteral("Finding safe junk…"));
    ASSERT_TRUE(pumpUntil([&] { return h.cleaner->state().kind == Kind::reviewing; }));
    EXPECT_TRUE(button.dome()->isEnabled());
    EXPECT_FALSE(button.ringShown());

    // Reviewing: a tap brings the review back, no second scan.
    tapCentre(button);
    // One show came from the end of the scan, the second from this tap.
    EXPECT_EQ(h.presenter->shows, 2);
    EXPECT_EQ(*h.scans, 1);

    h.cleaner->confirm(h.cleaner->review()->plan.items, false);
    EXPECT_TRUE(button.ringShown());
    EXPECT_EQ(button.statusLabel()->text(), QStringLiteral("Deleting…"));
    ASSERT_TRUE(pumpUntil([&] { return h.cleaner->state().kind == Kind::done; }));
    EXPECT_EQ(button.symbolName(), QStringLiteral("checkmark"));
    EXPECT_EQ(button.statusLabel()->text(), QStringLiteral("4 KB freed"));
    const QColor accent = ThemePaint::accent(ThemeStore::shared().theme());
    EXPECT_EQ(button.statusLabel()->palette().color(QPalette::WindowText), accent);

    // Another theme recolours the accent at once.
    const AppTheme before = ThemeStore::shared().theme();
    // Looks for the first theme whose accent differs, since an equal one could not show a change.
    for (const AppTheme &theme : AppTheme::all()) {
        if (ThemePaint::accent(theme) == accent)
            continue;
        ThemeStore::shared().setTheme(theme);
        // Read straight after setTheme, so the label must be recoloured within that call.
        EXPECT_EQ(button.statusLabel()->palette().color(QPalette::WindowText), ThemePaint::accent(theme));
        break;
    }
    // The theme store is shared by the whole process; later tests expect the theme they started
    // with.
    ThemeStore::shared().setTheme(before);
}

TEST(SmartCleanButton, FailedScanIsOrangeAndStaysEnabled)
{
    ButtonHarness h;
    SmartCleaner::Services s;
    // The return type is spelled out because a body that just throws would be deduced as void and
    // not fit the service.
    s.scan = [](const QString &, const QList<CleanupCategory> &, const QDateTime &) -> CleanupResult {
        throw std::runtime_error("no");
    };
    s.presenter = h.presenter;
    SmartCleaner failing(std::move(s));
    SmartCleanButton button(70, failing);
    failing.start();
    ASSERT_TRUE(pumpUntil([&] { return failing.state().kind == Kind::failed; }));
    EXPECT_TRUE(button.dome()->isEnabled());
    EXPECT_EQ(button.statusLabel()->palette().color(QPalette::WindowText), Style::color(Style::Color::orange));
    EXPECT_EQ(button.statusLabel()->text(), SmartCleaner::scanFailedText());
}

TEST(SmartCleanButton, RingRestartsFromZeroForEachBusyPeriod)
{
    ButtonHarness h;
    SmartCleanButton button(104, *h.cleaner);
    h.cleaner->start();
    // The fake scan can end before the ring has moved, so leaving the scanning state ends the wait
    // too.
    ASSERT_TRUE(pumpUntil([&] { return button.ringAngle() > 0 || h.cleaner->state().kind != Kind::scanning; }, 2000));
    ASSERT_TRUE(pumpUntil([&] { return h.cleaner->state().kind == Kind::reviewing; }));
    EXPECT_EQ(button.ringAngle(), 0);
    // Starting from the review would merely show it again; cancelling first makes the next start a
    // real scan.
    h.cleaner->cancel();
    h.cleaner->start();
    EXPECT_TRUE(button.ringShown());
    EXPECT_LT(button.ringAngle(), 1);
}
