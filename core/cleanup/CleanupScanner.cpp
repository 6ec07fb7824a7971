/*
 * Finds what can be cleaned under a home folder by walking a table of categories, each with
 * sources given as paths relative to that home. For each source, scan checks that the path exists
 * and stays inside the home, measures it through DiskScanner and gathers the entries worth
 * offering. Links are then dropped and the rest sorted into one group per category. A source that
 * cannot be read marks its category with a warning and the scan goes on, while cancellation ends
 * the whole scan with no result.
 */
#include "CleanupScanner.h"

#include "Cancellation.h"
#include "DiskScanner.h"
#include "FileSystem.h"
#include "Paths.h"

#include <QFile>

#include <cerrno>
#include <memory>
#include <system_error>

namespace {

using Source = CleanupCategory::Source;

// Sources of kind contents offer each child as its own entry, while those of kind folder offer the
// folder as one. The order of the table becomes the order of the groups, and a category's name is
// also the text of its warning.
QList<CleanupCategory> buildTable()
{
    // Four sources for one category, the first being "Library/Developer/Xcode/iOS DeviceSupport";
    // their entries end up in a single group.
    QList<Source> deviceSupport;
    for (const char *platform : {"iOS", "watchOS", "tvOS", "visionOS"})
        deviceSupport.append(Source::contents(QStringLiteral("Library/Developer/Xcode/%1 DeviceSupport").arg(QLatin1String(platform))));

    return {
        {QStringLiteral("Application caches"), QStringLiteral("cpu"),
         QStringLiteral("Apps rebuild these files. Quit affected apps before cleaning."),
         {Source::contents(QStringLiteral("Library/Caches"))}},
        {QStringLiteral("Application logs"), QStringLiteral("doc.text"),
         QStringLiteral("Diagnostic history. Keep logs you need for troubleshooting."),
         {Source::contents(QStringLiteral("Library/Logs"))}},
        {QStringLiteral("Xcode build data"), QStringLiteral("hammer"),
         QStringLiteral("Generated build files. Xcode will rebuild them when needed."),
         {Source::contents(QStringLiteral("Library/Developer/Xcode/DerivedData"))}},
        {QStringLiteral("Device support files"), QStringLiteral("iphone"),
         QStringLiteral("Debug symbols Xcode copied from connected devices. Xcode copies them again the next time "
                        "that device connects."),
         deviceSupport},
        {QStringLiteral("Simulator caches"), QStringLiteral("ipad.and.iphone"),
         QStringLiteral("Simulator runtime caches. Quit Xcode and Simulator first. To remove unused simulators, "
                        "run xcrun simctl delete unavailable."),
         {Source::contents(QStringLiteral("Library/Developer/CoreSimulator/Caches"))}},
        {QStringLiteral("Developer package caches"), QStringLiteral("shippingbox.and.arrow.backward"),
         QStringLiteral("Downloaded packages for npm, Gradle, Cargo, Go, pnpm, Bun, Dart/Flutter, and other tools. "
                        "They download again on the next build; quit IDEs and build tools first."),
         {Source::folder(QStringLiteral(".npm/_cacache")), Source::folder(QStringLiteral(".gradle/caches")),
          Source::folder(QStringLiteral(".gradle/wrapper/dists")), Source::folder(QStringLiteral(".cargo/registry/cache")),
          Source::folder(QStringLiteral("go/pkg/mod/cache/download")), Source::folder(QStringLiteral("Library/pnpm/store")),
          Source::folder(QStringLiteral(".bun/install/cache")), Source::folder(QStringLiteral(".pub-cache/hosted")),
          Source::contents(QStringLiteral(".cache"))}},
        {QStringLiteral("Xcode archives"), QStringLiteral("archivebox"),
         QStringLiteral("Builds you archived for distribution. Keep archives of released versions: they contain the "
                        "symbols needed to read crash reports."),
         {Source::contents(QStringLiteral("Library/Developer/Xcode/Archives"))}},
        {QStringLiteral("iPhone & iPad backups"), QStringLiteral("externaldrive.badge.timemachine"),
         QStringLiteral(QT_TRANSLATE_NOOP("CleanupCategory", "Local device backups made by Finder. A backup may be your "
                                                              "only copy of that device's data. Remove only backups you no longer need.")),
         {Source::contents(QStringLiteral("Library/Application Support/MobileSync/Backup"))}},
        {QStringLiteral("Old installers"), QStringLiteral("shippingbox"),
         QStringLiteral("DMG and PKG files in Downloads older than 30 days. Review before removing."),
         {Source::installers(QStringLiteral("Downloads"), 30)}},
    };
}

// Closes the directory stream on every way out of collectInstallers, also when measuring an entry
// throws.
struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

// A read error of one source: recorded as the category's warning, never thrown to the caller.
struct ReadError {};

// A missing source is passed over in silence, since few homes have all of them; an unreadable one
// gives a warning.
enum class Presence { missing, present, unreadable };

// The existence test follows symbolic links, as a missing target is a missing source.
Presence presence(const QString &path)
{
    struct stat st;
    if (FileSystem::stat(Paths::encoded(path), &st) == 0)
        return Presence::present;
    // ENOTDIR counts as missing too: when .npm is a plain file, .npm/_cacache cannot exist. Other
    // errors, such as a denied permission, leave it unknown whether the source is there.
    return errno == ENOENT || errno == ENOTDIR ? Presence::missing : Presence::unreadable;
}

// The disk scan never follows the source's own last component, but a linked folder on the
// way to it (or the listed installer folder itself) would lead the scan elsewhere.
bool staysInHome(const QString &path, const QString &resolvedHome, bool followsLast)
{
    // With .gradle linked to a folder on another disk, the parent of .gradle/caches resolves
    // outside the home and the source is skipped. The installer folder is opened by path, which
    // follows a link in its last component, so there the whole path is resolved.
    const QString resolved = Paths::resolvingSymlinks(followsLast ? path : Paths::parent(path));
    return Paths::isAtOrUnder(resolved, resolvedHome);
}

// Turns a scan's failure into ReadError, which scan handles per source. Cancelled has its own
// handler first, so that a stop is not recorded as a read error.
DiskEntry measure(const QString &path, ScanProgress *progress, const std::stop_token &stop, const PlatformProfile *profile)
{
    try {
        return DiskScanner::scan(path, progress, stop, profile);
    } catch (const Cancelled &) {
        throw;
    } catch (const std::exception &) {
        throw ReadError{};
    }
}

// Appends to the caller's list as it goes, so installers found before a ReadError stay in the
// group beside the warning.
void collectInstallers(const QString &folder, int olderThanDays, const QDateTime &now, QList<DiskEntry> &entries,
                       ScanProgress *progress, const std::stop_token &stop, const PlatformProfile *profile)
{
    // Milliseconds are scaled to nanoseconds to match modifiedNs. The cast matters: 30 days are
    // 2,592,000,000 ms, more than a 32-bit int holds.
    const qint64 cutoffNs = (now.toMSecsSinceEpoch() - qint64(olderThanDays) * 86'400'000) * 1'000'000;
    const QByteArray encoded = Paths::encoded(folder);
    std::unique_ptr<DIR, DirCloser> dir(FileSystem::opendir(encoded));
    if (!dir)
        throw ReadError{};
    while (dirent *item = readdir(dir.get())) {
        const char *raw = item->d_name;
        // Skips only "." and ".."; other names that begin with a dot still go to the extension
        // test.
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        const QString name = Paths::decoded(raw);
        // Tested on the name alone, before measuring, so that other large folders in Downloads are
        // not walked.
        if (!CleanupScanner::isInstaller(name))
            continue;
        const DiskEntry entry = measure(Paths::appending(folder, name), progress, stop, profile);
        const std::optional<qint64> modified = entry.modifiedNs();
        // An entry without a known modification time is left out, as its age cannot be shown. One
        // modified exactly at the cutoff is kept out as well.
        if (modified && *modified < cutoffNs)
            entries.append(entry);
    }
}

} // namespace

const QList<CleanupCategory> &CleanupCategory::all()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const QList<CleanupCategory> table = buildTable();
    return table;
}

namespace CleanupScanner {

// Judges by the extension only, in any case: "Setup.DMG" matches, and the content is not read.
bool isInstaller(const QString &path)
{
    const QString ext = Paths::extension(path).toLower();
    return ext == QLatin1String("dmg") || ext == QLatin1String("pkg") || ext == QLatin1String("mpkg");
}

CleanupResult scan(const QString &home, const QList<CleanupCategory> &categories, const QDateTime &now,
                   ScanProgress *progress, std::stop_token stop, const PlatformProfile *profile)
{
    const QString homePath = Paths::standardized(home);
    // Links are resolved in the home as well, because staysInHome compares resolved paths: a home
    // reached through a link would otherwise seem to contain none of its own sources.
    const QString resolvedHome = Paths::resolvingSymlinks(homePath);
    CleanupResult result;
    for (const CleanupCategory &category : categories) {
        QList<DiskEntry> entries;
        // Shared by the category's sources, so several failures still make one warning.
        bool readError = false;
        for (const Source &source : category.sources) {
            throwIfStopped(stop);
            const QString path = Paths::standardized(Paths::appending(homePath, source.path));
            try {
                switch (presence(path)) {
                case Presence::missing:
                    // Moves on to the next source; a break here would leave only the switch and
                    // measure a path that is not there.
                    continue;
                case Presence::unreadable:
                    throw ReadError{};
                case Presence::present:
                    break;
                }
                if (!staysInHome(path, resolvedHome, source.kind == Source::Kind::installers))
                    continue;
                switch (source.kind) {
                case Source::Kind::contents: {
                    const DiskEntry tree = measure(path, progress, stop, profile);
                    // A partly read tree still offers what was found, with the warning to say that
                    // sizes or entries may be lacking.
                    readError = readError || tree.incomplete();
                    for (const DiskEntry &child : tree.children()) {
                        // Children that take no space are not offered, as removing them would free
                        // nothing.
                        if (child.bytes() >= 1)
                            entries.append(child);
                    }
                    break;
                }
                case Source::Kind::folder: {
                    const DiskEntry tree = measure(path, progress, stop, profile);
                    readError = readError || tree.incomplete();
                    if (tree.bytes() > 0)
                        entries.append(tree);
                    break;
                }
                case Source::Kind::installers:
                    collectInstallers(path, source.olderThanDays, now, entries, progress, stop, profile);
                    break;
                }
            } catch (const Cancelled &) {
                throw Cancelled{};
            } catch (const ReadError &) {
                // Only this source is given up; entries from the category's other sources remain.
                readError = true;
            }
        }
        // Removing a listed link would delete the user's link, not the cache: whatever the
        // kind of source, and however long its target (a short one takes no block), no link
        // is a candidate.
        entries.removeIf([](const DiskEntry &e) { return e.isSymbolicLink(); });
        // Done once all sources are in, so entries from different folders are ranked together.
        DiskEntry::sortBySizeThenName(entries);
        // Added even when nothing was found, so the groups match the given categories one to one,
        // in order.
        result.groups.append(JunkGroup{category.name, category.icon, category.note, entries});
        if (readError && !result.warnings.contains(category.name))
            result.warnings.append(category.name);
    }
    return result;
}

} // namespace CleanupScanner
