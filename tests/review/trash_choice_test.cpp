// The Trash choice and the removal button: both bindings, texts, colours and presses.
#include "RemovalButton.h"
#include "TrashChoice.h"

#include "SettingsStore.h"
#include "Style.h"
#include "ThemePaint.h"
#include "ThemeStore.h"

#include "../app/AppTestSupport.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The key the model keeps its choice under. The first test reads and writes the store with it
// directly, so it has to be the same key the model uses.
const QString kKey = QStringLiteral("removalMovesToTrash");

// Returns the colour of the middle column, two pixel rows below the top edge, where the fill shows
// clear of the text. The column comes from the grabbed image's own width, so the widget needs a
// real size before the call.
QColor centre(QWidget &w)
{
    const QImage image = w.grab().toImage();
    return image.pixelColor(image.width() / 2, 2);
}

} // namespace

TEST(TrashChoice, FollowsTheModelBothWaysAndWritesEveryTick)
{
    ModelFixture f;
    // The choice is bound to the model, but the button below only takes a starting value. The
    // connection after it carries each later change of the model to the button.
    TrashChoice choice(TrashBinding::removalMovesToTrash(*f.model));
    RemovalButton button(f.model->removalMovesToTrash(), [] {});
    QObject::connect(f.model.get(), &AppModel::removalMovesToTrashChanged, &button,
                     [&] { button.setToTrash(f.model->removalMovesToTrash()); });

    // Default: ticked, the Trash line, an accent "Move to Trash" with black text.
    EXPECT_TRUE(choice.checkBox()->isChecked());
    EXPECT_EQ(choice.checkBox()->text(), QStringLiteral("Move to Trash"));
    EXPECT_EQ(choice.explanationText(), QStringLiteral("You can put items back from the Trash. The space is freed when you empty it."));
    EXPECT_EQ(choice.explanationSymbol(), QStringLiteral("arrow.uturn.backward"));
    EXPECT_EQ(button.text(), QStringLiteral("Move to Trash"));

    struct Case {
        bool tick;
        const char *text;
        const char *symbol;
        const char *button;
    };
    // The order matters: the box starts ticked, so the first click gives false and the second
    // gives true again.
    const Case cases[] = {
        {false, "Items are deleted permanently and can’t be restored. The space is freed right away.", "exclamationmark.triangle",
         "Delete Permanently"},
        {true, "You can put items back from the Trash. The space is freed when you empty it.", "arrow.uturn.backward", "Move to Trash"},
    };
    for (const Case &c : cases) {
        choice.checkBox()->click();
        EXPECT_EQ(f.model->removalMovesToTrash(), c.tick);
        // A missing key would give an empty optional, which differs from false, so this also
        // proves that the unticked state was really written.
        EXPECT_EQ(f.settings->boolValue(kKey), std::optional<bool>(c.tick));
        EXPECT_EQ(choice.explanationText(), QString::fromUtf8(c.text));
        EXPECT_EQ(choice.explanationSymbol(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(button.text(), QString::fromUtf8(c.button));
    }

    // A change made elsewhere (another window writing the setting) shows at once.
    f.settings->setBool(kKey, false);
    // The line above wrote to the store and not to the model, so the model, the box and the button
    // must all pick the change up from there.
    EXPECT_FALSE(f.model->removalMovesToTrash());
    EXPECT_FALSE(choice.checkBox()->isChecked());
    EXPECT_EQ(button.text(), QStringLiteral("Delete Permanently"));
    f.model->setRemovalMovesToTrash(true);
    EXPECT_TRUE(choice.checkBox()->isChecked());
    EXPECT_EQ(choice.explanationSymbol(), QStringLiteral("arrow.uturn.backward"));
}

TEST(TrashChoice, SettingBindingUsesItsOwnKeyAndDefault)
{
    const auto store = SettingsStore::inMemory();
    const QString key = QStringLiteral("smartCleanMovesToTrash");
    // The default here is false, so an untouched store must show an unticked box.
    TrashChoice choice(TrashBinding::setting(*store, key, false));
    EXPECT_FALSE(choice.checkBox()->isChecked());
    EXPECT_FALSE(store->contains(key)) << "showing the choice wrote the setting";
    choice.checkBox()->click();
    EXPECT_EQ(store->boolValue(key), std::optional<bool>(true));
    // The stored value was true until now, so the box going unticked shows that an unreadable
    // value falls back to the default and does not keep the last state.
    store->setString(key, QStringLiteral("yes")); // not a bool: the default
    EXPECT_FALSE(choice.checkBox()->isChecked());
    // A write to another key must leave this box alone.
    store->setBool(QStringLiteral("other"), true);
    EXPECT_FALSE(choice.checkBox()->isChecked());
}

TEST(TrashChoice, ExplanationWrapsInANarrowSheet)
{
    ModelFixture f;
    f.model->setRemovalMovesToTrash(false);
    QWidget host;
    // The host is the parent and deletes the choice, so the plain pointer is not deleted here.
    auto *choice = new TrashChoice(TrashBinding::removalMovesToTrash(*f.model), &host);
    host.resize(160, 200);
    choice->setGeometry(0, 0, 160, 200);
    host.show();
    QApplication::processEvents();
    // The explanation is found by position, as the last label among the children. A label added
    // after it would be picked up instead.
    const QLabel *text = choice->findChildren<QLabel *>().constLast();
    ASSERT_TRUE(text->wordWrap());
    EXPECT_EQ(text->text(), TrashChoice::deleteExplanation()) << "never truncated";
    // Taller than two lines at 120 pixels: with a line spacing of 16 the height must be above 32,
    // so the text really wraps.
    EXPECT_GT(text->heightForWidth(120), 2 * QFontMetrics(text->font()).lineSpacing());
}

TEST(RemovalButton, ColoursFollowTheChoiceAndTheTheme)
{
    RemovalButton button(true, [] {});
    // The button is never shown in this test, so it gets its size by hand before it is grabbed.
    button.resize(button.sizeHint());
    const QColor accent = ThemePaint::accent(ThemeStore::shared().theme());
    EXPECT_EQ(centre(button).rgb(), accent.rgb());
    const RemovalButtonStyle trash{true}, erase{false};
    EXPECT_EQ(trash.foreground(), QColor(Qt::black));
    EXPECT_EQ(erase.foreground(), QColor(Qt::white));
    button.setToTrash(false);
    EXPECT_EQ(button.text(), QStringLiteral("Delete Permanently"));
    // The new text needs another width, so the size is taken again before the next grab.
    button.resize(button.sizeHint());
    EXPECT_EQ(centre(button).rgb(), Style::color(Style::Color::red).rgb());
    // The width must hold the whole text plus at least 28 pixels around it.
    EXPECT_GE(button.sizeHint().width(), QFontMetrics(RemovalButtonStyle::font()).horizontalAdvance(button.text()) + 28);
}

TEST(RemovalButton, DisabledFadesAndNeverActsPressedDims)
{
    EXPECT_DOUBLE_EQ(RemovalButtonStyle::opacity(false, false), 0.4);
    // Disabled wins over pressed: the value stays 0.4 and is not dimmed further.
    EXPECT_DOUBLE_EQ(RemovalButtonStyle::opacity(false, true), 0.4);
    EXPECT_DOUBLE_EQ(RemovalButtonStyle::opacity(true, true), 0.8);
    EXPECT_DOUBLE_EQ(RemovalButtonStyle::opacity(true, false), 1.0);

    int runs = 0;
    RemovalButton button(true, [&] { ++runs; });
    button.resize(button.sizeHint());
    button.show();
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 0);
    // Drawn faded: over black, the fill keeps 0.4 of its colour.
    QImage image(button.size(), QImage::Format_ARGB32);
    // Black adds nothing to the red channel, so what is read there is the fill's share alone. A
    // fill with red at 0.9 would read 0.36.
    image.fill(Qt::black);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&image);
        RemovalButtonStyle{false}.paint(p, QRectF(QPointF(0, 0), QSizeF(button.size())), button.text(), false, false,
                                        Qt::white);
    }
    // The tolerance of 0.01 covers rounding to 8-bit channels, where one step is about 0.004.
    EXPECT_NEAR(image.pixelColor(image.width() / 2, 2).redF(), 0.4 * Style::color(Style::Color::red).redF(), 0.01);
    button.setEnabled(true);
    // The same click on the same button now acts, so the count of 0 above came from the disabled
    // state and not from a click that missed.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // No keyboard shortcut of its own.
    EXPECT_TRUE(button.shortcut().isEmpty());
}
