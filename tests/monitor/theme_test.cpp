// Colour themes and the store of the user's choice.
#include "AppTheme.h"
#include "SettingsStore.h"
#include "ThemePaint.h"
#include "ThemeStore.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>

// Pins the catalogue by position: order, names, ids and a selection of colours. The ids matter
// most, as they are what gets stored; renaming one would send users who chose it back to the
// default theme.
TEST(AppTheme, CatalogueOrderNamesAndColours)
{
    const auto &all = AppTheme::all();
    ASSERT_EQ(all.size(), 15);
    const QStringList names = {"Vellumo (default)", "Ocean",       "Forest",           "Sunset",   "Rose",
                               "Graphite",          "Dracula",     "Nord",             "Tokyo Night", "Catppuccin Mocha",
                               "One Dark",          "GitHub Dark", "Solarized Dark",   "Monokai",  "Gruvbox Dark"};
    // A set drops duplicates, so a size of 15 at the end proves that all ids differ.
    QSet<QString> ids;
    // A lower-case letter first, then lower-case letters, digits or hyphens.
    const QRegularExpression idShape("^[a-z][a-z0-9-]*$");
    for (qsizetype i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].name, names[i]);
        EXPECT_TRUE(idShape.match(all[i].id).hasMatch()) << all[i].id.toStdString();
        ids.insert(all[i].id);
        for (const auto &rgb : {all[i].accentRGB, all[i].topRGB, all[i].bottomRGB})
            for (double v : rgb)
                EXPECT_TRUE(v >= 0 && v <= 1) << all[i].id.toStdString();
    }
    EXPECT_EQ(ids.size(), 15);
    // The ids the settings may already hold.
    const struct {
        int index;
        const char *id;
    } fixed[] = {{0, "vellumo"}, {4, "rose"}, {7, "nord"}, {9, "catppuccin"}, {10, "one-dark"}, {11, "github-dark"}, {14, "gruvbox"}};
    // Each of these ids must also stay at its index, so inserting a theme in front of one breaks
    // the check.
    for (const auto &f : fixed)
        EXPECT_EQ(all[f.index].id, f.id);

    // Two-place decimals are the doubles nearest them; the others are n/255.
    EXPECT_EQ(all[0].accentRGB, (AppTheme::RGB{0.47, 0.94, 0.80}));
    EXPECT_EQ(all[1].accentRGB, (AppTheme::RGB{0.35, 0.78, 1.0}));
    // Exact comparison works because both sides come from the same division; a decimal rounded to
    // a few places would not be equal.
    EXPECT_EQ(all[6].accentRGB, (AppTheme::RGB{189 / 255.0, 147 / 255.0, 249 / 255.0}));
    EXPECT_EQ(all[11].accentRGB, (AppTheme::RGB{88 / 255.0, 166 / 255.0, 1.0}));
    EXPECT_EQ(all[12].bottomRGB, (AppTheme::RGB{0, 43 / 255.0, 54 / 255.0}));
    EXPECT_EQ(all[14].topRGB, (AppTheme::RGB{60 / 255.0, 56 / 255.0, 54 / 255.0}));
}

// The lookup is exact: another case, a leading space, an empty string or no id at all gives the
// default theme instead of an error.
TEST(AppTheme, WithIDFallsBackToTheDefault)
{
    const struct {
        std::optional<QString> id;
        const char *expected;
    } cases[] = {
        {QString("nord"), "nord"}, {QString("one-dark"), "one-dark"}, {std::nullopt, "vellumo"},
        {QString(""), "vellumo"},  {QString("Nord"), "vellumo"},      {QString(" nord"), "vellumo"},
        {QString("unknown"), "vellumo"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppTheme::withID(c.id).id, c.expected) << c.id.value_or("<none>").toStdString();
    EXPECT_EQ(AppTheme::defaultTheme(), AppTheme::all().first());
}

// Changing the name or a single colour channel makes a theme different. Positive and negative zero
// compare equal although their bits differ, so they must also hash alike, or a QSet could hold two
// equal themes.
TEST(AppTheme, EqualityAndHashCoverEveryField)
{
    const AppTheme base = AppTheme::withID(QString("ocean"));
    AppTheme renamed = base, recoloured = base, zero = base, negativeZero = base;
    renamed.name = "Sea";
    recoloured.topRGB[1] += 0.01;
    zero.bottomRGB[0] = 0.0;
    negativeZero.bottomRGB[0] = -0.0;
    EXPECT_EQ(base, AppTheme::withID(QString("ocean")));
    EXPECT_EQ(qHash(base), qHash(AppTheme::withID(QString("ocean"))));
    EXPECT_NE(base, renamed);
    EXPECT_NE(base, recoloured);
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(qHash(zero, 7), qHash(negativeZero, 7));
    // Building the set relies on both qHash and equality; all 15 remain only if no two themes
    // count as the same.
    QSet<AppTheme> set(AppTheme::all().begin(), AppTheme::all().end());
    EXPECT_EQ(set.size(), 15);
}

// First the gradient's colours, then its geometry once painted into a rectangle.
TEST(AppTheme, BackgroundRunsFromBottomLeadingToTopTrailing)
{
    const AppTheme &theme = AppTheme::defaultTheme();
    const AppTheme::Gradient g = theme.background();
    EXPECT_EQ(g.startColor, (AppTheme::RGB{0.08, 0.10, 0.21}));
    EXPECT_EQ(g.endColor, (AppTheme::RGB{0.12, 0.09, 0.25}));

    const QLinearGradient painted = ThemePaint::background(theme, QRectF(10, 20, 200, 100));
    // Qt's y axis points down, so bottom leading is the left edge 10 and the lower edge 20 + 100 =
    // 120, and top trailing is 10 + 200 = 210 and the upper edge 20.
    EXPECT_EQ(painted.start(), QPointF(10, 120));
    EXPECT_EQ(painted.finalStop(), QPointF(210, 20));
    ASSERT_EQ(painted.stops().size(), 2);
    EXPECT_EQ(painted.stops()[0].second, QColor::fromRgbF(0.08f, 0.10f, 0.21f));
    EXPECT_EQ(painted.stops()[1].second, QColor::fromRgbF(0.12f, 0.09f, 0.25f));
    const QColor accent = ThemePaint::accent(theme);
    // QColor keeps 16 bits per channel, in steps of about 0.000015, so the channel comes back
    // close to 0.47 but not exactly equal to it.
    EXPECT_NEAR(accent.redF(), 0.47, 1e-4);
    EXPECT_NEAR(accent.greenF(), 0.94, 1e-4);
    EXPECT_EQ(accent.alphaF(), 1.0f);
}

// What is stored decides the theme shown, and anything that is not a known id shows the default.
// The stored value itself must survive, even when it is unusable.
TEST(ThemeStore, StoredValuesAndFallbacks)
{
    const struct {
        const char *what;
        std::function<void(SettingsStore &)> stored;
        const char *shown;
    } cases[] = {
        {"nothing stored", [](SettingsStore &) {}, "vellumo"},
        {"a known id", [](SettingsStore &s) { s.setString("appTheme", "gruvbox"); }, "gruvbox"},
        {"an unknown id", [](SettingsStore &s) { s.setString("appTheme", "solarized-light"); }, "vellumo"},
        {"empty", [](SettingsStore &s) { s.setString("appTheme", ""); }, "vellumo"},
        {"wrong type", [](SettingsStore &s) { s.setInteger("appTheme", 3); }, "vellumo"},
    };
    for (const auto &c : cases) {
        auto settings = SettingsStore::inMemory();
        c.stored(*settings);
        // Taken before the store exists. The comparison afterwards covers the type as well, so the
        // integer 3 must still be an integer.
        const QVariant before = settings->value("appTheme");
        // Created after the test's own write, so only writes made by the store would be counted.
        QSignalSpy writes(settings.get(), &SettingsStore::changed);
        ThemeStore store(*settings);
        EXPECT_EQ(store.theme().id, c.shown) << c.what;
        // Reading never writes back: what was stored stays as it was.
        EXPECT_EQ(settings->value("appTheme"), before) << c.what;
        EXPECT_EQ(writes.count(), 0) << c.what;
    }
}

// Writing and notifying follow different rules: each assignment is written, but the signal depends
// on whether the shown theme changes.
TEST(ThemeStore, AssigningWritesAlwaysAndNotifiesOnChange)
{
    auto settings = SettingsStore::inMemory();
    // The unknown id shows as the default theme, so assigning the default changes nothing on
    // screen but must still replace the stored text.
    settings->setString("appTheme", "no-such-theme");
    ThemeStore store(*settings);
    QSignalSpy changes(&store, &ThemeStore::themeChanged);

    store.setTheme(AppTheme::defaultTheme()); // the shown theme again: written, not told
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(settings->stringValue("appTheme"), "vellumo");

    settings->remove("appTheme");
    // With the key gone the default is still the one shown. Skipping the write for an equal theme
    // would leave the choice unsaved.
    store.setTheme(AppTheme::defaultTheme());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(settings->stringValue("appTheme"), "vellumo");

    store.setTheme(AppTheme::withID(QString("nord")));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(store.theme().id, "nord");
    // The signal carries the new theme itself, so a receiver need not ask the store for it.
    EXPECT_EQ(changes.last().at(0).value<AppTheme>().id, "nord");
    EXPECT_EQ(settings->stringValue("appTheme"), "nord");
}
