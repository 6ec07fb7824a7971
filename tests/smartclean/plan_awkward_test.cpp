// The Smart Clean plan over awkward names, pinned: entries whose names resemble a running
// application's identifier or name in other letter cases, that lowercase to more letters, or
// that are not UTF-8. The expected answers are those the rules gave when each entry was judged
// on its own, lowercasing every application afresh.
#include "PlatformProfile.h"
#include "SmartClean.h"

#include <gtest/gtest.h>

namespace {

const QString kHome = QStringLiteral("/home/ada");
const QString kNotUtf8 = QString(QChar(char16_t(0xDC80 + 0x7F)));

SafeToDelete::Apps awkwardApps()
{
    SafeToDelete::Apps apps;
    apps.installed = {
        {QString(), QString()},
        {QStringLiteral("Editor"), QStringLiteral("com.example.editor")},
        {QStringLiteral("Editor Pro"), QStringLiteral("com.example.Editor.pro")},
        {QStringLiteral("Photo Tool"), QStringLiteral("com.example.phototool")},
        {QStringLiteral("\u0130stanbul"), QStringLiteral("org.\u0130st.App")},
        {QStringLiteral("\u039F\u0394\u039F\u03A3"), QStringLiteral("gr.odos")},
        {QStringLiteral("\u212A9"), QStringLiteral("com.example.kelvin")},
        {QStringLiteral("Notes"), QString()},
        {QString(), QStringLiteral("com.example.nameless")},
    };
    apps.runningBundleIDs = {QStringLiteral("com.example.editor"), QStringLiteral("com.example.Editor.pro"),
                             QString(), QStringLiteral("com.example.nameless"), QStringLiteral("gr.odos"),
                             QStringLiteral("org.\u0130st.App"), QStringLiteral("com.example.KELVIN")};
    return apps;
}

struct NameCase {
    QString name;
    bool running; // belongs to a running application
};

// Names of entries, each tried as a cache and as a log.
QList<NameCase> awkwardNames()
{
    return {
        {"com.example.editor", true},
        {"COM.EXAMPLE.EDITOR", true},
        {"com.example.editor.helper", true},
        {"com.example.editorx", false},
        {"com.example.editor.", true},
        {"x.com.example.editor", false},
        {"editor", true},
        {"EDITOR", true},
        {"Editor Pro", true},
        {"com.example.editor.pro", true},
        {"photo tool", false},
        {"com.example.phototool", false},
        {"com.example.nameless", true},
        {"com.example.nameless.agent", true},
        {"nameless", false},
        {QStringLiteral("i\u0307stanbul"), true},
        {QStringLiteral("\u0130STANBUL"), true},
        {QStringLiteral("org.i\u0307st.app.x"), true},
        {QStringLiteral("\u03BF\u03B4\u03BF\u03C3"), true},
        {QStringLiteral("\u03BF\u03B4\u03BF\u03C2"), false},
        {"GR.ODOS.widget", true},
        {"k9", false},
        {"com.example.kelvin", false},
        {"notes", true},
        {"NOTES", true},
        {"com.example.editor" + kNotUtf8, false},
        {kNotUtf8, false},
        {"app.vellumo.Vellumo", false},
        {"APP.VELLUMO.VELLUMO", false},
        {"plain", false},
    };
}

} // namespace

TEST(SmartCleanPlanAwkward, RunningApplicationsByName)
{
    const SafeToDelete::Apps apps = awkwardApps();
    for (const NameCase &c : awkwardNames()) {
        const DiskEntry entry = DiskEntry::make(kHome + "/Library/Caches", c.name, 1, true, false, false, 0, {}, false);
        EXPECT_EQ(SmartClean::belongsToRunningApp(entry, apps), c.running) << c.name.toStdString();
    }
}

TEST(SmartCleanPlanAwkward, PlanIsPinned)
{
    QList<JunkGroup> groups{JunkGroup{QStringLiteral("Application caches"), {}, {}, {}},
                            JunkGroup{QStringLiteral("Application logs"), {}, {}, {}}};
    qint64 bytes = 1000;
    for (const NameCase &c : awkwardNames()) {
        groups[0].entries.append(DiskEntry::make(kHome + "/Library/Caches", c.name, bytes += 10, true, false, false, 0, {}, false));
        groups[1].entries.append(DiskEntry::make(kHome + "/Library/Logs", c.name, bytes += 10, false, false, false, 0, {}, false));
    }
    const PlatformProfile profile = PlatformProfile::linux(kHome);
    const SmartClean::Plan plan =
        SmartClean::buildPlan(groups, awkwardApps(), kHome, QStringLiteral("App.Vellumo.vellumo"), {}, &profile);
    // Largest first: the last names come first, each log before its cache.
    const QStringList expected = {
        "Logs/plain | Log files",
        "Caches/plain | A cache",
        "Logs/" + kNotUtf8 + " | Log files",
        "Caches/" + kNotUtf8 + " | A cache",
        "Logs/com.example.editor" + kNotUtf8 + " | Log files",
        "Caches/com.example.editor" + kNotUtf8 + " | A cache",
        "Logs/com.example.kelvin | Log files",
        "Caches/com.example.kelvin | \u2068\u212A9\u2069’s cache",
        "Logs/k9 | Log files",
        "Caches/k9 | \u2068\u212A9\u2069’s cache",
        "Logs/οδος | Log files",
        "Caches/οδος | A cache",
        "Logs/nameless | Log files",
        "Caches/nameless | A cache",
        "Logs/com.example.phototool | Log files",
        "Caches/com.example.phototool | \u2068Photo Tool\u2069’s cache",
        "Logs/photo tool | Log files",
        "Caches/photo tool | \u2068Photo Tool\u2069’s cache",
        "Logs/x.com.example.editor | Log files",
        "Caches/x.com.example.editor | \u2068Editor\u2069’s cache",
        "Logs/com.example.editorx | Log files",
        "Caches/com.example.editorx | A cache",
    };
    QStringList items;
    for (const DiskEntry &e : plan.items) {
        const QString path = e.path();
        EXPECT_EQ(plan.categories.value(path),
                  path.contains("/Logs/") ? QStringLiteral("Application logs") : QStringLiteral("Application caches"));
        items << path.mid(kHome.size() + QStringLiteral("/Library/").size()) + " | " + plan.summaries.value(path);
    }
    EXPECT_EQ(items.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    EXPECT_EQ(plan.skippedRunning, 34);
}
