// The theme swatches and the large-file size section.
#include "../app/AppTestSupport.h"
#include "LargeFileSetting.h"
#include "LargeFileSettingSection.h"
#include "MainView.h"
#include "SettingsFixture.h"
#include "SettingsForm.h"
#include "SettingsWindow.h"
#include "ThemePaint.h"
#include "ThemeSection.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

// The widths fit columns of 128 with gaps of 10: two need 128 + 10 + 128 = 266, so 265 still gives
// one. 700 holds five (680) but not six (818). Below 128 there is still one column.
TEST(ThemeSection, ColumnsOfAtLeast128)
{
    for (const auto &[width, columns] : QList<std::pair<int, int>>{{100, 1}, {128, 1}, {265, 1}, {266, 2}, {420, 3}, {700, 5}})
        EXPECT_EQ(ThemeSection::columnsFor(width), columns) << width;
}

// One click has to reach the store, the settings window's palette and the main window, which knows
// the theme only through the two hooks in ShellServices.
TEST(ThemeSection, ClickRecoloursEveryOpenWindowAndSendsTheEventWithConsent)
{
    SettingsFixture f;
    ModelFixture m;
    ShellServices shell;
    ThemeStore &themes = *f.themes;
    // Reads the theme on each call, so a repaint after a change gets the new colours.
    shell.theme = [&themes] {
        const AppTheme &t = themes.theme();
        return ThemeColors{ThemePaint::accent(t), ThemePaint::top(t), ThemePaint::bottom(t)};
    };
    shell.observeTheme = [&themes](QObject *receiver, ShellServices::Slot slot) {
        // The receiver is the connection's context, so the connection ends when the receiver is
        // destroyed.
        QObject::connect(&themes, &ThemeStore::themeChanged, receiver, [slot] { slot(); });
    };
    MainView main(*m.model, shell, *m.settings, QStringLiteral("1.0"));
    main.resize(1200, 800);
    main.show();
    SettingsWindow settings(f.services());
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));

    auto *section = settings.findChild<ThemeSection *>();
    ASSERT_TRUE(section);
    // Swatches and themes are matched by position below, so their counts must agree first.
    ASSERT_EQ(section->swatches().size(), AppTheme::all().size());
    const AppTheme chosen = AppTheme::all().at(3);
    ThemeSwatch *swatch = section->swatches().at(3);
    // A pixel near the lower left corner, taken before the click to compare with the one after it.
    const QColor cornerBefore = main.grab().toImage().pixelColor(2, main.height() - 3);

    QTest::mouseClick(swatch, Qt::LeftButton);
    EXPECT_EQ(themes.theme(), chosen);
    EXPECT_EQ(f.store->stringValue(ThemeStore::settingsKey()), chosen.id);
    EXPECT_EQ(settings.palette().color(QPalette::Highlight), ThemePaint::accent(chosen));
    const QColor cornerAfter = main.grab().toImage().pixelColor(2, main.height() - 3);
    EXPECT_NE(cornerAfter, cornerBefore);
    // Counting all the selected swatches also shows that the earlier one was cleared.
    int selected = 0;
    for (ThemeSwatch *s : section->swatches())
        selected += s->isSelected() ? 1 : 0;
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(swatch->isSelected());

    // Clicking the current theme sends the event again; without consent nothing is sent.
    QTest::mouseClick(swatch, Qt::LeftButton);
    EXPECT_EQ(f.analytics->events(), (QStringList{"theme_changed", "theme_changed"}));
    EXPECT_EQ(f.analytics->captured.last().second.value("theme").toString(), chosen.id);
    f.store->setBool(TelemetryConsent::key, false);
    QTest::mouseClick(section->swatches().at(0), Qt::LeftButton);
    // Consent governs the event alone: the theme still changes, while the count stays at two.
    EXPECT_EQ(themes.theme(), AppTheme::all().at(0));
    EXPECT_EQ(f.analytics->events().size(), 2);
}

TEST(LargeFilePicker, Rows)
{
    struct Case {
        qint64 stored;
        int rows;
        bool custom;
        qint64 selected;
    };
    // There are seven presets. A stored size that is not among them, such as 750, adds "Custom" as
    // an eighth and last row, whose tag is -1 because it stands for no size of its own.
    for (const Case &c : QList<Case>{{100, 7, false, 100}, {750, 8, true, -1}, {5000, 7, false, 5000}, {1, 8, true, -1}}) {
        const QList<LargeFilePicker::Option> options = LargeFilePicker::options(c.stored);
        EXPECT_EQ(options.size(), c.rows) << c.stored;
        EXPECT_EQ(options.last().title == "Custom", c.custom) << c.stored;
        EXPECT_EQ(LargeFilePicker::selectedTag(c.stored), c.selected) << c.stored;
    }
    EXPECT_EQ(LargeFilePicker::options(100).first(), (LargeFilePicker::Option{"50 MB", 50}));
    EXPECT_EQ(LargeFilePicker::options(100).at(4), (LargeFilePicker::Option{"1 GB", 1000}));

    // Whole numbers are held between 1 and 1'000'000, and one too long for 64 bits goes to the
    // nearer end by its sign instead of being refused. Form is judged before size: a huge number
    // with a fraction or misplaced grouping gives no value. The comma cases expect a locale that
    // groups thousands with commas.
    const QList<std::pair<QString, std::optional<qint64>>> typed = {
        {"0", 1}, {"-20", 1}, {"2,500,000", 1'000'000}, {"2500000", 1'000'000}, {"1000", 1000}, {" 750 ", 750},
        {"99999999999999999999999", 1'000'000}, {"", std::nullopt}, {"abc", std::nullopt}, {"12.5", std::nullopt},
        // Only what the locale reads as one whole number counts; misplaced grouping is no number.
        {"1,2,3", std::nullopt}, {"1,00", std::nullopt}, {"5,", std::nullopt}, {",5", std::nullopt},
        {"12abc", std::nullopt}, {"1e3", std::nullopt}, {"+42", 42}, {"-5", 1}, {"1,000", 1000},
        {"12,345", 12'345}, {"1,000,000,000,000,000,000,000", 1'000'000}, {"-1,000,000,000,000,000,000,000", 1},
        {"1,0000000000000000000000", std::nullopt}, {"99999999999999999999999.5", std::nullopt},
        {"1e30", std::nullopt}, {"  ", std::nullopt},
    };
    for (const auto &[text, value] : typed)
        EXPECT_EQ(LargeFilePicker::parseCommitted(text), value) << text.toStdString();
}

// The stored number is the one source: picker, field and footer are all set from it, whichever of
// them, or other code, changed it.
TEST(LargeFileSettingSection, FollowsTheStoredSetting)
{
    auto store = SettingsStore::inMemory();
    LargeFileSettingSection section(*store);
    // Nothing has been stored yet, so this is the default of 100 MB.
    EXPECT_EQ(section.picker()->currentData().toLongLong(), 100);
    EXPECT_EQ(section.field()->text(), "100");
    EXPECT_EQ(section.section()->footerLabel()->text(),
              "Files of 100 MB or more count as large in the Large files page, the Overview, and the menu bar.");

    // A change made elsewhere shows at once, "Custom" selected after the presets.
    store->setInteger(LargeFileSetting::key, 750);
    EXPECT_EQ(section.picker()->count(), 8);
    EXPECT_EQ(section.picker()->currentText(), "Custom");
    EXPECT_EQ(section.field()->text(), "750");
    // Choosing "Custom" stores nothing.
    section.picker()->activated(7);
    // The eighth row, at index 7, has no size to store, so the 750 stays.
    EXPECT_EQ(store->integerValue(LargeFileSetting::key), 750);

    section.field()->setText("1000");
    // setText does not emit editingFinished, so the test emits it to commit the text as Enter
    // would.
    section.field()->editingFinished();
    EXPECT_EQ(store->integerValue(LargeFileSetting::key), 1000);
    // 1000 is a preset, so the "Custom" row goes away again.
    EXPECT_EQ(section.picker()->count(), 7);
    EXPECT_EQ(section.picker()->currentData().toLongLong(), 1000);

    section.field()->setText("0");
    section.field()->editingFinished();
    EXPECT_EQ(store->integerValue(LargeFileSetting::key), 1);
    // The field is rewritten with the value really stored, so the typed 0 does not stay visible.
    EXPECT_EQ(section.field()->text(), "1");

    // The stored 1 has put "Custom" back at index 7, and index 6 is still the last preset, 5000.
    // The field shows it with grouping, and the footer turns 5000 MB into 5 GB.
    section.picker()->activated(6);
    EXPECT_EQ(store->integerValue(LargeFileSetting::key), 5000);
    EXPECT_EQ(section.field()->text(), "5,000");
    EXPECT_EQ(section.section()->footerLabel()->text(),
              "Files of 5 GB or more count as large in the Large files page, the Overview, and the menu bar.");
}
