/*
 * Checks how long a toast stays, what dismisses it and where its card sits in the window. Most
 * tests put a Toast into the model; a ToastOverlay on a host widget shows it as a card and empties
 * the model's toast when the countdown ends or a button is pressed. The model is therefore what
 * tells whether a toast is gone. The pointer resting on the card stops the countdown. The Trash
 * test needs no overlay: it varies the XDG folders and looks at the URL handed to the opener.
 */
#include "AppTestSupport.h"

#include "Fixtures.h"

#include "ShellServices.h"
#include "Toast.h"
#include "ToastOverlay.h"
#include "UrlOpener.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Short delays keep the timing tests quick: success 80 ms, warning 200 ms.
struct ToastFixture : ModelFixture {
    ShellServices services;
    // Declared after the services, so it goes before them and takes the overlay, its child, with
    // it. The overlay is not deleted by hand.
    QWidget host;
    ToastOverlay *overlay = nullptr;

    ToastFixture()
    {
        host.resize(900, 600);
        overlay = new ToastOverlay(*model, services, &host);
        // Without animation, the position and timing checks do not depend on a transition.
        overlay->setAnimated(false);
        overlay->setDelays(80ms, 200ms);
        host.show();
    }
    // Returns the toast it put into the model, so a test can later compare its id with the one
    // still there.
    Toast show(Toast::Kind kind, const QString &title = QStringLiteral("Done"))
    {
        Toast t = Toast::make(kind, title);
        model->setToast(t);
        return t;
    }
    bool gone(int withinMs) { return waitUntil([this] { return !model->toast().has_value(); }, withinMs); }
};

TEST(Toast, DelaysByKind)
{
    // These are the built-in delays; the fixture's setDelays() changes one overlay only.
    EXPECT_EQ(Toast::dismissDelay(Toast::Kind::success), 4000ms);
    EXPECT_EQ(Toast::dismissDelay(Toast::Kind::warning), 7000ms);
    // Equal kind and title still give different ids, which is how a test tells a newer notice from
    // the one it replaced.
    EXPECT_NE(Toast::make(Toast::Kind::success, QStringLiteral("A")).id, Toast::make(Toast::Kind::success, QStringLiteral("A")).id);
}

TEST(Toast, SuccessAndWarningDismissAfterTheirDelays)
{
    ToastFixture f;
    QElapsedTimer clock;
    clock.start();
    f.show(Toast::Kind::success);
    ASSERT_TRUE(f.gone(2000));
    const qint64 success = clock.elapsed();
    // The limit lies 10 ms under the 80 ms delay, because a timer may fire a little early.
    // Lateness is bounded only by the long wait above, since a busy machine can delay a timer a
    // good deal.
    EXPECT_GE(success, 70);

    clock.restart();
    f.show(Toast::Kind::warning);
    ASSERT_TRUE(f.gone(3000));
    EXPECT_GE(clock.elapsed(), 190);
}

TEST(Toast, HoveringHoldsAndLeavingStartsAFullDelay)
{
    ToastFixture f;
    f.show(Toast::Kind::success);
    f.overlay->setHovering(true);
    EXPECT_FALSE(f.overlay->countingDown());
    // About three times the 80 ms delay: a toast that is still there was held, not merely late.
    QTest::qWait(250);
    ASSERT_TRUE(f.model->toast().has_value());

    QElapsedTimer clock;
    // Measured from the moment the pointer leaves. Time spent before the hover is not taken off
    // the new delay.
    clock.start();
    f.overlay->setHovering(false);
    EXPECT_TRUE(f.overlay->countingDown());
    ASSERT_TRUE(f.gone(2000));
    EXPECT_GE(clock.elapsed(), 70);
}

TEST(Toast, ANewerNoticeKeepsItsOwnFullDelay)
{
    ToastFixture f;
    // Longer delays leave room between the two deadlines. The first toast would end at 150 ms; the
    // second is shown at about 100 ms and ends at about 250 ms.
    f.overlay->setDelays(150ms, 400ms);
    f.show(Toast::Kind::success, QStringLiteral("First"));
    QTest::qWait(100);
    const Toast second = f.show(Toast::Kind::success, QStringLiteral("Second"));
    QElapsedTimer clock;
    clock.start();
    // The first notice's timer would have fired 50 ms from here.
    QTest::qWait(80);
    // About 180 ms after the first toast: past its deadline of 150 ms, but short of the second's
    // 250 ms. A countdown left over from the first would have emptied the model by now.
    ASSERT_TRUE(f.model->toast().has_value());
    EXPECT_EQ(f.model->toast()->id, second.id);
    ASSERT_TRUE(f.gone(2000));
    EXPECT_GE(clock.elapsed(), 140);
}

TEST(Toast, ReplacementWhileHoveredStaysHeld)
{
    ToastFixture f;
    f.show(Toast::Kind::success, QStringLiteral("First"));
    f.overlay->setHovering(true);
    const Toast second = f.show(Toast::Kind::warning, QStringLiteral("Second"));
    // Longer than the 200 ms warning delay. The hold belongs to the overlay and not to one toast,
    // so the replacement must not start counting while the pointer is there.
    QTest::qWait(300);
    ASSERT_TRUE(f.model->toast().has_value());
    EXPECT_EQ(f.model->toast()->id, second.id);
}

TEST(Toast, CloseAndActionButtonsDismiss)
{
    ToastFixture f;
    f.show(Toast::Kind::success);
    // Stops the 80 ms countdown, so the card cannot vanish between the checks below.
    f.overlay->setHovering(true);
    ASSERT_NE(f.overlay->card(), nullptr);
    EXPECT_EQ(f.overlay->card()->actionButton(), nullptr);
    EXPECT_EQ(f.overlay->card()->closeButton()->toolTip(), QStringLiteral("Dismiss"));
    f.overlay->card()->closeButton()->click();
    EXPECT_FALSE(f.model->toast().has_value());
    // Closing must also end the hover; otherwise the next toast would be held from the start with
    // no pointer on it.
    EXPECT_FALSE(f.overlay->hovering());

    // The action notes whether the model still had the toast when it ran. The single expected
    // entry shows that it ran once, and before the dismissal.
    QStringList order;
    Toast withAction = Toast::make(Toast::Kind::success, QStringLiteral("Moved 1 item to Trash · 2 KB"), Toast::openTrashDetail(),
                                   Toast::Action{QStringLiteral("Open Trash"), [&order, &f] {
                                                     order << (f.model->toast() ? QStringLiteral("perform, shown")
                                                                                : QStringLiteral("perform, gone"));
                                                 }});
    f.model->setToast(withAction);
    ASSERT_NE(f.overlay->card()->actionButton(), nullptr);
    EXPECT_EQ(f.overlay->card()->actionButton()->text(), QStringLiteral("Open Trash"));
    EXPECT_EQ(f.overlay->card()->detailText(), QStringLiteral("Empty the Trash to free the space."));
    f.overlay->card()->actionButton()->click();
    EXPECT_EQ(order, QStringList{QStringLiteral("perform, shown")});
    EXPECT_FALSE(f.model->toast().has_value());
}

TEST(Toast, CardStaysWithinItsWidthAndIsPlacedAboveTheBottom)
{
    ToastFixture f;
    // A run of 400 letters has no space to wrap at, which is the hard case for the width limit.
    f.show(Toast::Kind::warning, QString(400, QLatin1Char('w')) + QStringLiteral(" end"));
    QApplication::processEvents();
    ASSERT_NE(f.overlay->card(), nullptr);
    EXPECT_LE(f.overlay->card()->width(), ToastView::kMaxWidth);
    // The card's geometry is relative to the overlay, so its corner is mapped to the host before
    // it is compared with the host's size.
    const QRect card(f.overlay->mapTo(&f.host, f.overlay->card()->geometry().topLeft()), f.overlay->card()->size());
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A card whose
    // bottom() is 543 in the 600 high host leaves 600 - 543 - 1 = 56.
    EXPECT_EQ(f.host.height() - card.bottom() - 1, ToastOverlay::kBottomPadding);
    EXPECT_NEAR(card.center().x(), f.host.width() / 2, 2);

    Toast plain = Toast::make(Toast::Kind::success, QStringLiteral("Only a title"));
    f.model->setToast(plain);
    EXPECT_TRUE(f.overlay->card()->detailText().isEmpty());
}

TEST(Toast, RisesAboveTheButtonsItWouldCover)
{
    // 900 x 600, the card 56 above the bottom: a bar's buttons there, as under a page's list.
    enum class In { window, pageScrolledAway, sheet };
    // Only a visible button in the same window that the card would cover lifts it. The first
    // button starts at y 560, below the card's lower edge. The one as tall as the window leaves no
    // room above it, so the card keeps its usual place.
    const struct {
        const char *what;
        QRect button; // in the window
        bool hidden;
        In in;
        bool rises;
    } cases[] = {
        {"no button under it", QRect(20, 560, 100, 28), false, In::window, false},
        {"a button under it", QRect(380, 505, 140, 28), false, In::window, true},
        {"a hidden button", QRect(380, 505, 140, 28), true, In::window, false},
        {"a button scrolled out of its page's view", QRect(380, 505, 140, 28), false, In::pageScrolledAway, false},
        {"a button of a sheet over the window", QRect(380, 505, 140, 28), false, In::sheet, false},
        {"a button as tall as the window", QRect(380, 0, 140, 600), false, In::window, false},
    };
    for (const auto &c : cases) {
        ToastFixture f;
        QWidget *parent = &f.host;
        if (c.in == In::pageScrolledAway) {
            parent = new QWidget(&f.host);
            // The container is 300 high and the button lies at y 505, so it is clipped away
            // entirely although Qt still reports it as visible.
            parent->setGeometry(0, 0, 900, 300);
        } else if (c.in == In::sheet) {
            // A dialog is a window of its own, so it is placed in screen coordinates, exactly over
            // the host.
            parent = new QDialog(&f.host);
            parent->setGeometry(QRect(f.host.mapToGlobal(QPoint(0, 0)), f.host.size()));
        }
        parent->show();
        auto *button = new QPushButton(QStringLiteral("Clear"), parent);
        // The table gives window coordinates, while a child's geometry is relative to its parent.
        // The sheet covers the host's area, so there the rectangle serves unchanged.
        button->setGeometry(c.button.translated(c.in == In::sheet ? QPoint() : -parent->mapTo(&f.host, QPoint(0, 0))));
        button->setVisible(!c.hidden);
        // Widgets created after the overlay are stacked above it, so it has to be brought back to
        // the front.
        f.overlay->raise();
        f.show(Toast::Kind::success, QStringLiteral("Moved 2 items to Trash"));
        QApplication::processEvents();
        ASSERT_NE(f.overlay->card(), nullptr) << c.what;
        const QRect card(f.overlay->mapTo(&f.host, f.overlay->card()->geometry().topLeft()), f.overlay->card()->size());
        if (c.rises) {
            EXPECT_FALSE(card.intersects(c.button)) << c.what;
            // With the button's top at 505, the card's bottom() must be 496: 505 - 496 - 1 = 8.
            EXPECT_EQ(c.button.top() - card.bottom() - 1, 8) << c.what;
        } else {
            EXPECT_EQ(f.host.height() - card.bottom() - 1, ToastOverlay::kBottomPadding) << c.what;
        }
        if (!c.rises)
            continue;
        // A window made smaller, its bar following the bottom edge: still clear of the button.
        button->move(button->x() - 100, button->y() - 100);
        // The button went from y 505 to 405 and the height goes from 600 to 500, so it stays 95
        // above the bottom edge. The width shrinks by 200, which moves the centre by the same 100
        // as the button. The move comes first, so the button is already in place when the resize
        // is handled.
        f.host.resize(700, 500);
        QApplication::processEvents();
        const QRect resized(f.overlay->mapTo(&f.host, f.overlay->card()->geometry().topLeft()), f.overlay->card()->size());
        EXPECT_EQ(button->y() - resized.bottom() - 1, 8) << c.what;
    }
}

TEST(Toast, OpenTrashOpensTheTrashWhenAnApplicationTakesItElseItsFolder)
{
    // The opener, as the desktop's does, says yes to anything it starts.
    QList<QUrl> opened;
    UrlOpener::setForTesting([&](const QUrl &url) {
        opened << url;
        return true;
    });
    const QUrl trash(QStringLiteral("trash:///"));
    const struct {
        const char *what;
        const char *mimeapps;     // the user's list, or none
        const char *entry;        // files.desktop in the data folder, or none
        bool byScheme;
    } cases[] = {
        {"no application for the scheme", nullptr, nullptr, false},
        {"an entry that takes the scheme", nullptr, "MimeType=inode/directory;x-scheme-handler/trash;\n", true},
        {"the default names an entry that is not installed",
         "[Default Applications]\nx-scheme-handler/trash=gone.desktop;\n", nullptr, false},
        {"the default names an installed entry", "[Default Applications]\nx-scheme-handler/trash=files.desktop;\n",
         "MimeType=inode/directory;\n", true},
        {"the only entry is hidden", nullptr, "MimeType=x-scheme-handler/trash;\nHidden=true\n", false},
        {"the user removed the association", "[Removed Associations]\nx-scheme-handler/trash=files.desktop;\n",
         "MimeType=x-scheme-handler/trash;\n", false},
    };
    for (const auto &c : cases) {
        FixtureTree xdg;
        xdg.mkdir(QStringLiteral("config"));
        xdg.mkdir(QStringLiteral("data/applications"));
        if (c.mimeapps)
            xdg.file(QStringLiteral("config/mimeapps.list"), QByteArray(c.mimeapps));
        if (c.entry)
            xdg.file(QStringLiteral("data/applications/files.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Files\nExec=files %U\n" + QByteArray(c.entry));
        // Both the user's and the system-wide folders point into the fixture, so the machine's own
        // associations have no say. The array keeps the settings in force until the end of the
        // pass, and they go before the tree they point to.
        const EnvironmentScope folders[] = {
            {"XDG_CONFIG_HOME", QFile::encodeName(xdg.path(QStringLiteral("config")))},
            {"XDG_CONFIG_DIRS", QFile::encodeName(xdg.path(QStringLiteral("config")))},
            {"XDG_DATA_HOME", QFile::encodeName(xdg.path(QStringLiteral("data")))},
            {"XDG_DATA_DIRS", QFile::encodeName(xdg.path(QStringLiteral("data")))},
        };
        opened.clear();
        Toast::openTrash();
        ASSERT_EQ(opened.size(), 1) << c.what;
        if (c.byScheme) {
            EXPECT_EQ(opened.at(0), trash) << c.what;
        } else {
            EXPECT_TRUE(opened.at(0).isLocalFile()) << c.what;
            EXPECT_TRUE(opened.at(0).toLocalFile().endsWith(QStringLiteral("/Trash/files"))) << c.what;
        }
    }
    UrlOpener::setForTesting({});

    EXPECT_EQ(Toast::openTrashAction().title, QStringLiteral("Open Trash"));
}

} // namespace
