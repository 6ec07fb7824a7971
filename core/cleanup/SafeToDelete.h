#pragma once

#include "ApplicationTypes.h"
#include "PlatformProfile.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Whether an item can be deleted: four ordered levels, a verdict with its reasons, the facts
// gathered about an item, and the path rules that decide. Pure functions but gatherFacts.
namespace SafeToDelete {

enum class Level { safe = 0, likelySafe = 1, review = 2, keep = 3 };

// The four levels, lowest first.
const QList<Level> &allLevels();
std::optional<Level> levelFromRawValue(int raw);
QString title(Level level);
QString symbol(Level level);

struct Verdict {
    Level level = Level::safe;
    QString summary;
    QStringList reasons;

    bool operator==(const Verdict &) const = default;
};

struct Facts {
    bool isDirectory = false; // a folder that is not a package
    std::optional<QDateTime> lastUsed;
    bool cloudOnly = false;
    bool isGitRepository = false;

    bool operator==(const Facts &) const = default;
};

struct App {
    QString name;
    QString bundleID;

    bool operator==(const App &) const = default;
};

struct Apps {
    QList<App> installed; // the first match wins
    QSet<QString> runningBundleIDs; // compared exactly

    static Apps from(const QList<InstalledApplication> &applications, const QSet<QString> &running = {});
};

// What the file system alone cannot tell about an item; the platform answers it.
class MetadataSource
{
public:
    virtual ~MetadataSource() = default;
    // When the item was last opened, if anything recorded it.
    virtual std::optional<QDateTime> lastUsed(const QString &path) const = 0;
    // A cloud placeholder whose contents are not on this computer.
    virtual bool isCloudOnly(const QString &path) const = 0;
    // A folder that the user sees as one item (an app bundle, a library...).
    virtual bool isPackage(const QString &path) const = 0;
};

// One lstat, the metadata questions and at most one existence test; never fails.
Facts gatherFacts(const QString &path, const MetadataSource &metadata);

// The verdicts of many items in a row (a plan or a review of thousands): the home, the Trash
// and the applications' lowercased identifiers and names are prepared once per judge, not per
// item. Gives exactly what classifyPath and evaluate give. Reads XDG_DATA_HOME once when made
// without a profile. Cheap to copy; its answers may be asked from several threads at once.
class Judge
{
public:
    Judge(const Apps &apps, const QString &home, const PlatformProfile *profile = nullptr);

    Verdict classify(const QString &path, const Facts &facts) const;
    Verdict evaluate(const QString &path, const Facts &facts, const QDateTime &now) const;

private:
    struct Prepared;
    std::shared_ptr<const Prepared> m_prepared;
};

// The highest level; safe for none.
Level overallLevel(const QList<Verdict> &verdicts);

// The verdict of the first path rule that applies. profile gives the Trash folders; without
// one, the XDG Trash of $XDG_DATA_HOME (or home/.local/share) is used.
Verdict classifyPath(const QString &path, const Facts &facts, const Apps &apps, const QString &home,
                     const PlatformProfile *profile = nullptr);
// classifyPath, adjusted for cloud-only items and, on risky items, when they were last opened.
Verdict evaluate(const QString &path, const Facts &facts, const Apps &apps, const QString &home,
                 const QDateTime &now, const PlatformProfile *profile = nullptr);

// The installed application a file or folder name belongs to, by bundle identifier or name.
std::optional<App> matchingApp(const QString &name, const QList<App> &installed);
// The first component of path below root, if path lies below it.
std::optional<QString> firstComponent(const QString &root, const QString &path);

const QStringList &systemPrefixes();
const QStringList &installerExtensions();
const QStringList &archiveExtensions();
const QStringList &documentExtensions();
const QStringList &mediaExtensions();

} // namespace SafeToDelete
