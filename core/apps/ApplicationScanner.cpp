/*
 * Turns folders of ".app" bundles into application records, and one such record into a measured
 * report. installedApplications walks the roots and passes each bundle through readApplication to
 * applicationFromInfo. report takes a record, lets candidateLocations build the paths it may own
 * in the home folder, and sends those that exist to DiskScanner::scan one by one. Nested paths are
 * dropped before measuring, so a folder is not measured again as part of its parent. The calls
 * share no data beyond their arguments and results.
 */
#include "ApplicationScanner.h"

#include "Bundles.h"

#include "Cancellation.h"
#include "DiskScanner.h"
#include "FileContents.h"
#include "FileSystem.h"
#include "Paths.h"
#include "PropertyList.h"
#include "Tasks.h"
#include "TextOrder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>

namespace {

bool hasAppExtension(const QString &path)
{
    // Lower-casing makes "Foo.APP" count as a bundle too.
    return Paths::extension(path).toLower() == QLatin1String("app");
}

// The names in a folder ("." and ".." left out), or none when it cannot be listed.
std::optional<QStringList> listNames(const QString &folder)
{
    DIR *dir = FileSystem::opendir(Paths::encoded(folder));
    if (!dir)
        return std::nullopt;
    QStringList names;
    // readdir returns names in no fixed order, so callers that depend on order sort the result
    // themselves.
    while (const dirent *entry = readdir(dir)) {
        const char *raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        names.append(Paths::decoded(raw));
    }
    closedir(dir);
    return names;
}

void sortPlain(QStringList &names)
{
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return TextOrder::plainCompare(a, b) < 0; });
}

QString withoutExtension(const QString &path)
{
    const QString name = Paths::lastComponent(path);
    const QString ext = Paths::extension(name);
    // The extra 1 removes the dot: "Foo.app" has 7 characters, less 3 and 1 leaves "Foo".
    return ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
}

// A launch agent or per-Mac preference matches by the identifier followed by ".": a one-word
// identifier would claim every vendor's files, so such rows need a vendor and a product part.
bool hasSeveralParts(const QString &identifier)
{
    // Empty parts are skipped, so "foo." is still one part, while "org.example" has two.
    return identifier.split(QLatin1Char('.'), Qt::SkipEmptyParts).size() >= 2;
}

// Counts what a reader sees as characters: "e" with a combining accent is two QChars but counts
// once. Empty text gives 0.
qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

struct DirectoryId {
    dev_t device;
    ino_t inode;
    bool operator==(const DirectoryId &) const = default;
};
// QSet finds this overload through the type's namespace. Equal ids must hash alike, so it uses the
// same two fields as the comparison.
size_t qHash(const DirectoryId &id, size_t seed = 0)
{
    return qHashMulti(seed, quint64(id.device), quint64(id.inode));
}

} // namespace

namespace ApplicationScanner {

QList<InstalledApplication> installedApplications(const QStringList &roots, std::stop_token stop)
{
    // Each root is walked depth first with a stack of its own instead of recursion. A stack item
    // keeps a folder's sorted names and the position of the next one, so the walk resumes in the
    // parent once a subfolder is used up.
    QList<InstalledApplication> found;
    for (const QString &root : roots) {
        struct Folder {
            QString path;
            QStringList names;
            qsizetype next = 0;
        };
        std::optional<QStringList> rootNames = listNames(root);
        if (!rootNames)
            continue;
        sortPlain(*rootNames);
        QList<Folder> stack{Folder{root, *rootNames}};
        // Bind mounts can make a folder its own descendant.
        QSet<DirectoryId> entered;
        struct stat rootInfo;
        // The root goes in as well, so that a mount leading back to it is not entered again. stat
        // follows a symbolic link here, which records the folder a linked root leads to.
        if (FileSystem::stat(Paths::encoded(root), &rootInfo) == 0)
            entered.insert(DirectoryId{rootInfo.st_dev, rootInfo.st_ino});

        while (!stack.isEmpty()) {
            Folder &folder = stack.last();
            if (folder.next == folder.names.size()) {
                stack.removeLast();
                continue;
            }
            throwIfStopped(stop);
            // The position moves on before any of the checks below, since a "continue" without
            // that would meet the same name forever.
            const QString name = folder.names.at(folder.next++);
            if (name.startsWith(QLatin1Char('.')))
                continue;
            const QString path = Paths::appending(folder.path, name);
            struct stat st;
            // An entry whose details cannot be read is not dropped yet: its name decides whether
            // it is tried as a bundle, and otherwise listNames finds out whether it is a folder.
            const bool known = FileSystem::lstat(Paths::encoded(path), &st) == 0;
            if (known && S_ISLNK(st.st_mode))
                continue;
            // Tested before the folder checks, and left with "continue" whether or not an
            // application was read, so the inside of a bundle is never searched for further
            // applications.
            if (hasAppExtension(name)) {
                if (std::optional<InstalledApplication> app = readApplication(path))
                    found.append(std::move(*app));
                continue;
            }
            if ((known && !S_ISDIR(st.st_mode)) || Bundles::isPackageName(name))
                continue;
            if (known) {
                const DirectoryId directory{st.st_dev, st.st_ino};
                if (entered.contains(directory))
                    continue;
                // Recorded before the folder is listed. If "a/b" is a mount of "a", both have the
                // same device and inode, and the walk turns back at "b".
                entered.insert(directory);
            }
            std::optional<QStringList> names = listNames(path);
            if (!names)
                continue;
            sortPlain(*names);
            stack.append(Folder{path, std::move(*names)}); // folder is not used past this point
        }
    }
    // The stable sort keeps applications with equal names in the order they were found, which
    // follows the roots and then the plain name order.
    std::stable_sort(found.begin(), found.end(), [](const InstalledApplication &a, const InstalledApplication &b) {
        return TextOrder::localizedStandardLess(a.name, b.name);
    });
    return found;
}

std::optional<InstalledApplication> readApplication(const QString &bundlePath)
{
    if (!hasAppExtension(bundlePath))
        return std::nullopt;
    const std::optional<QVariantMap> info =
        PropertyList::readDictionary(Paths::appending(bundlePath, QStringLiteral("Contents/Info.plist")));
    if (!info)
        return std::nullopt;
    return applicationFromInfo(*info, bundlePath);
}

std::optional<InstalledApplication> applicationFromInfo(const QVariantMap &info, const QString &bundlePath)
{
    // A value of another type counts as missing, so a number under CFBundleDisplayName falls
    // through to CFBundleName. An empty string is still text and is kept.
    const auto text = [&info](const char *key) -> std::optional<QString> {
        const QVariant value = info.value(QLatin1String(key));
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    };
    // An empty identifier passes here. candidateLocations later leaves out the paths built from
    // it, because isSafeComponent rejects empty names.
    const std::optional<QString> identifier = text("CFBundleIdentifier");
    if (!identifier)
        return std::nullopt;
    std::optional<QString> name = text("CFBundleDisplayName");
    if (!name)
        name = text("CFBundleName");
    // With neither name given, "/Applications/Foo.app" is called "Foo".
    if (!name)
        name = withoutExtension(bundlePath);
    return InstalledApplication{*name, *identifier, bundlePath};
}

// Identifiers and names come from the bundle's own information list and are joined to folder
// paths. A "/" or ".." in one would point the path at a different folder level.
bool isSafeComponent(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // A control character (a NUL above all) would make the path name another folder.
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('/') || c.category() == QChar::Other_Control;
    });
}

// Works in three steps: generate all paths, order them by length, then keep those not covered by
// an earlier one. The last field of each location, inferred, is true where the path rests on the
// application's name instead of its identifier; such locations stay out of the default selection.
QList<ApplicationLocation> candidateLocations(const InstalledApplication &app, const QString &home)
{
    using Kind = ApplicationDataKind;
    const QString &id = app.bundleID;
    const auto at = [&home](const QString &relative) { return Paths::appending(home, relative); };

    QList<ApplicationLocation> generated;
    generated.append({app.path, QStringLiteral("Application bundle"), Kind::bundle, false});

    // A code editor from another maker keeps its extensions and data under names of its own.
    if (id == QLatin1String("com.microsoft.VSCode"))
        generated.append({at(QStringLiteral(".vscode/extensions")), QStringLiteral("Installed extensions"), Kind::extensions, false});
    else if (id == QLatin1String("com.microsoft.VSCodeInsiders"))
        generated.append({at(QStringLiteral(".vscode-insiders/extensions")), QStringLiteral("Installed extensions"), Kind::extensions, false});
    // An application named "Code" produces this same path again below, marked as inferred. This
    // entry was generated earlier and has the same length, so the stable sort keeps it in front
    // and the inferred one is dropped as covered.
    if (id == QLatin1String("com.microsoft.VSCode"))
        generated.append({at(QStringLiteral("Library/Application Support/Code")), QStringLiteral("VS Code data"), Kind::support, false});
    else if (id == QLatin1String("com.microsoft.VSCodeInsiders"))
        generated.append({at(QStringLiteral("Library/Application Support/Code - Insiders")), QStringLiteral("VS Code data"), Kind::support, false});

    QStringList names;
    // For the identifier "org.example.foo", the name "Foo" and the path "/Applications/Foo.app",
    // the third candidate repeats the second. Two names remain, giving six locations in the loop
    // below.
    for (const QString &candidate : {id, app.name, withoutExtension(app.path)}) {
        const bool duplicate = std::any_of(names.begin(), names.end(),
                                           [&](const QString &n) { return TextOrder::plainCompare(n, candidate) == 0; });
        if (!duplicate && isSafeComponent(candidate))
            names.append(candidate);
    }
    sortPlain(names);
    for (const QString &n : names) {
        // Another application may carry the same name, so only folders named by the identifier
        // count as certain.
        const bool inferred = TextOrder::plainCompare(n, id) != 0;
        generated.append({at(QStringLiteral("Library/Application Support/") + n), QStringLiteral("Application support · ") + n, Kind::support, inferred});
        generated.append({at(QStringLiteral("Library/Caches/") + n), QStringLiteral("Caches · ") + n, Kind::cache, inferred});
        generated.append({at(QStringLiteral("Library/Logs/") + n), QStringLiteral("Logs · ") + n, Kind::logs, inferred});
    }

    // These places are named by the identifier alone, so none of them is inferred. An unusable
    // identifier leaves out the whole group, while the name-based locations above remain.
    if (isSafeComponent(id)) {
        // The check compares listed names exactly, letter case included; a lookup by path would
        // accept another case on a case-insensitive volume.
        if (containerExists(app, home))
            generated.append({at(QStringLiteral("Library/Containers/") + id), QStringLiteral("Sandbox data"), Kind::support, false});
        generated.append({at(QStringLiteral("Library/Preferences/") + id + QStringLiteral(".plist")), QStringLiteral("Preferences"), Kind::settings, false});
        generated.append({at(QStringLiteral("Library/Saved Application State/") + id + QStringLiteral(".savedState")),
                          QStringLiteral("Saved application state"), Kind::settings, false});
        generated.append({at(QStringLiteral("Library/HTTPStorages/") + id), QStringLiteral("HTTP storage"), Kind::support, false});
        generated.append({at(QStringLiteral("Library/WebKit/") + id), QStringLiteral("WebKit data"), Kind::support, false});
        generated.append({at(QStringLiteral("Library/Application Scripts/") + id), QStringLiteral("Application scripts"), Kind::support, false});
        generated.append({at(QStringLiteral("Library/Cookies/") + id + QStringLiteral(".binarycookies")), QStringLiteral("Cookies"), Kind::settings, false});
        if (hasSeveralParts(id)) {
            // The closing dot keeps neighbours out: "org.example.foo." matches
            // "org.example.foo.helper.plist" but not "org.example.foobar.plist".
            const QString prefix = id + QLatin1Char('.');
            const auto matching = [&](const QString &relativeFolder, const QString &title) {
                const QString folder = at(relativeFolder);
                // A folder that cannot be listed is treated as empty, so it adds no location and
                // no warning.
                QStringList entries = listNames(folder).value_or(QStringList());
                sortPlain(entries);
                for (const QString &entry : entries) {
                    if (entry.startsWith(prefix) && entry.endsWith(QLatin1String(".plist")))
                        generated.append({folder + QLatin1Char('/') + entry, title + QStringLiteral(" · ") + entry, Kind::settings, false});
                }
            };
            matching(QStringLiteral("Library/LaunchAgents"), QStringLiteral("Launch agent"));
            matching(QStringLiteral("Library/Preferences/ByHost"), QStringLiteral("Per-Mac preferences"));
        }
    }

    // Shortest path first, so that a location inside another one is measured with it.
    QList<std::pair<qsizetype, ApplicationLocation>> measured;
    measured.reserve(generated.size());
    // The length is worked out once per location and kept beside it, so the sort does not count
    // characters at every comparison.
    for (ApplicationLocation &location : generated)
        measured.append({characterCount(location.path), std::move(location)});
    // A parent path has fewer characters than anything inside it, so it is in the kept list before
    // its contents are tested. Equal lengths stay in the order generated.
    std::stable_sort(measured.begin(), measured.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    QList<ApplicationLocation> kept;
    for (auto &entry : measured) {
        ApplicationLocation &location = entry.second;
        // The character after the shared start must be "/": "/h/Foo" covers "/h/Foo/data" but not
        // "/h/Foobar". The size test comes first so that this character exists.
        const bool covered = std::any_of(kept.begin(), kept.end(), [&](const ApplicationLocation &k) {
            return location.path == k.path
                || (location.path.size() > k.path.size() && location.path.startsWith(k.path)
                    && location.path.at(k.path.size()) == QLatin1Char('/'));
        });
        if (!covered)
            kept.append(std::move(location));
    }
    return kept;
}

bool containerExists(const InstalledApplication &app, const QString &home)
{
    if (!isSafeComponent(app.bundleID))
        return false;
    const std::optional<QStringList> names = listNames(Paths::appending(home, QStringLiteral("Library/Containers")));
    // A Containers folder that cannot be listed gives false, the same as one without a match.
    return names && names->contains(app.bundleID);
}

namespace {

// "name · version" of each installed extension folder whose manifest names it.
void readExtensionNames(const DiskEntry &tree, const std::stop_token &stop, QHash<QString, QString> &names)
{
    // Only the direct subfolders are looked at, each taken as one extension. One without a usable
    // manifest gets no entry in the map and does not stop the others.
    for (const DiskEntry &child : tree.children()) {
        if (!child.isDirectory())
            continue;
        throwIfStopped(stop);
        const std::optional<QByteArray> manifest =
            FileContents::read(Paths::appending(child.path(), QStringLiteral("package.json")), maximumManifestBytes,
                               FileContents::Links::refuse);
        if (!manifest)
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(*manifest, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            continue;
        const QJsonObject object = document.object();
        QString name;
        // The display name wins over the plain name. With version "1.2", an extension "Foo"
        // becomes "Foo · 1.2"; without a version it stays "Foo".
        if (object.value(QLatin1String("displayName")).isString())
            name = object.value(QLatin1String("displayName")).toString();
        else if (object.value(QLatin1String("name")).isString())
            name = object.value(QLatin1String("name")).toString();
        else
            continue;
        const QJsonValue version = object.value(QLatin1String("version"));
        if (version.isString() && !version.toString().isEmpty())
            name += QStringLiteral(" · ") + version.toString();
        // The folder path is the key because two installed versions of one extension can share a
        // name.
        names.insert(child.path(), name);
    }
}

} // namespace

// Handles each location on its own: a failure adds a warning at most, and the loop goes on with
// the next. The same progress object and stop token go to every scan, so progress runs across the
// whole application.
ApplicationReport report(const InstalledApplication &app, const QString &home, bool includeContainers,
                         ScanProgress *progress, std::stop_token stop, const PlatformProfile *profile)
{
    const PlatformProfile fallback = profile ? PlatformProfile() : PlatformProfile::current();
    // May refer to fallback, which therefore has to live until the last scan is done. Resolving
    // the profile once gives every location the same folders to skip.
    const PlatformProfile &scanProfile = profile ? *profile : fallback;

    ApplicationReport result;
    result.application = app;
    const auto failed = [&result](const ApplicationLocation &location, int error) {
        // A location that is not there is no problem.
        if (error == ENOENT || error == ENOTDIR)
            return;
        result.warnings.append(location.path + QStringLiteral(": ")
                               + Tasks::describe(std::system_error(error, std::generic_category())));
    };

    for (const ApplicationLocation &location : candidateLocations(app, home)) {
        if (!includeContainers && location.isContainer())
            continue;
        throwIfStopped(stop);
        struct stat st;
        // Testing first lets the many locations that do not exist pass without the cost of an
        // exception.
        if (FileSystem::lstat(Paths::encoded(location.path), &st) != 0) {
            failed(location, errno ? errno : EIO);
            continue;
        }
        DiskEntry tree;
        try {
            tree = DiskScanner::scan(location.path, progress, stop, &scanProfile);
        } catch (const std::system_error &e) {
            // A location can vanish between lstat and the scan. The scan then throws with ENOENT,
            // which failed ignores just as if the location had been absent from the start.
            failed(location, e.code().value());
            continue;
        }
        // An incomplete tree is still added, since its partial size is useful; the warning below
        // tells the reader about the gap.
        result.areas.append(ApplicationArea{location, tree});
        if (tree.incomplete())
            result.warnings.append(location.path + QStringLiteral(": incomplete size"));
        if (location.kind == ApplicationDataKind::extensions)
            readExtensionNames(tree, stop, result.extensionNames);
    }
    // Largest first; areas of equal size keep the order of candidateLocations.
    std::stable_sort(result.areas.begin(), result.areas.end(),
                     [](const ApplicationArea &a, const ApplicationArea &b) { return a.tree.bytes() > b.tree.bytes(); });
    return result;
}

} // namespace ApplicationScanner
