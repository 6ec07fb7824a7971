// The tray panel in the Linux wording: its lines, rows and tooltips name this computer's things.
#include "../app/AppTestSupport.h"
#include "MenuBarPanel.h"
#include "MenubarFixture.h"
#include "WordingCheck.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

// Builds the panel on fake status and storage models, drives it through an empty and a filled list
// of large files, and gathers its widget texts in both states. Exact sentences are checked along
// the way, and the gathered texts are searched for platform names at the end.
TEST(Wording, TrayPanelNamesThisComputersThings)
{
    const WordingCheck::Catalogue catalogue;
    ASSERT_TRUE(catalogue.installed());
    const WordingCheck::Requests requests;
    StatusFixture status;
    // The Trash measured by the panel's own scan, which the panel starts when shown.
    AppModel::Environment model = fakeEnvironment();
    // One file of 2'500'000'000 bytes stands for the whole Trash, which gives the "2.5 GB"
    // expected below.
    model.scanTrash = [](const QString &path, std::stop_token) {
        return folderEntry(path, {fileEntry(path + "/holiday.iso", 2'500'000'000)});
    };
    ModelFixture app(model);
    StorageAlertRule rule = StorageAlertRule::defaultRule();
    rule.enabled = true;
    status.pastLimit = true;
    MenuBarPanel::Environment env;
    env.accent = [] { return QColor(Qt::green); };
    // Captured by reference, so the rule has to be declared before the panel and outlive it.
    env.alertRule = [&] { return rule; };
    env.largeFileMegabytes = [] { return qint64(100); };
    env.largeFileLabel = [](qint64 mb) { return QString::number(mb) + " MB"; };
    env.floating = [] { return false; };
    env.toggleFloating = [] {};
    env.reveal = [](const QString &) { return true; };
    MenuBarPanel panel(*status.status, *app.model, env);
    panel.show();
    // Both results arrive after the panel is shown, so the texts are read only once the two are
    // in.
    ASSERT_TRUE(waitUntil([&] { return status.status->largestLoaded() && app.model->trashBytes().has_value(); }));
    panel.refresh();
    // Taken now because the next search replaces the message about no files.
    QStringList texts = WordingCheck::widgetTexts(&panel);
    EXPECT_EQ(panel.largestStatus()->text(), "No files of 100 MB or more found in the file index.");

    // The first search has already finished, so the new file shows up only after the click starts
    // another.
    status.files = {DiskEntry("/home/u/Movies/holiday.mov", 4'200'000'000, false, false, std::nullopt, {}, false)};
    panel.searchAgainButton()->click();
    ASSERT_TRUE(waitUntil([&] { return status.status->largestFiles().size() == 1; }));
    panel.refresh();
    texts << WordingCheck::widgetTexts(&panel);
    EXPECT_EQ(panel.trashLine()->text(), "2.5 GB in Trash · empty it in your file manager to reclaim");
    ASSERT_EQ(panel.fileRows().size(), 1);
    // The path sits between Unicode isolate marks, which keep right-to-left characters in a file
    // name from reordering the sentence around it.
    EXPECT_EQ(panel.fileRows()[0]->toolTip(),
              "<p style='white-space:pre-wrap'>Reveal \u2068/home/u/Movies/holiday.mov\u2069 in your file manager</p>");

    EXPECT_EQ(WordingCheck::platformNames(texts), QStringList());
    EXPECT_EQ(WordingCheck::platformNames(requests.texts()), QStringList());
}
