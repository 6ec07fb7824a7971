/*
 * Finds the desktop entry that opens a type by reading the mimeapps.list files and the installed
 * .desktop files straight from disk. Folders::current turns the environment into ordered folder
 * lists; defaultApplication builds the list paths from them, indexes the installed entries and
 * collects candidates while applying removals. The first candidate that passes usable wins, and
 * the entries' own MimeType keys are searched only when no candidate does. Nothing is cached, so
 * each call scans the folders again.
 */
#include "MimeApps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QSet>

namespace MimeApps {

namespace {

constexpr qint64 kMostBytes = 1 << 20; // a list or an entry larger than this is not one

// Relative parts are dropped, and the fallback applies only when no part is left: "/a:b:/c" gives
// /a and /c.
QStringList environmentList(const char *name, const QStringList &fallback)
{
    QStringList out;
    for (const QString &part : qEnvironmentVariable(name).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (part.startsWith(QLatin1Char('/')))
            out.append(part);
    }
    return out.isEmpty() ? fallback : out;
}

QString environmentFolder(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.startsWith(QLatin1Char('/')) ? value : fallback;
}

// The groups of a desktop-entry style file: group -> key -> value.
using Groups = QHash<QString, QHash<QString, QString>>;

Groups readGroups(const QString &path)
{
    Groups groups;
    QFile file(path);
    // A file that is missing, unreadable or too large yields no groups, so callers treat it like
    // an empty one. The read below is capped as well, in case the file grows after the size check.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMostBytes)
        return groups;
    QString group;
    for (const QByteArray &raw : file.read(kMostBytes).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without "=", lines with an empty key and anything before the first group
        // header.
        if (equals <= 0 || group.isEmpty())
            continue;
        const QString key = line.left(equals).trimmed();
        // The first value of a key in a group holds, as for any desktop entry.
        if (!groups[group].contains(key))
            groups[group].insert(key, line.mid(equals + 1).trimmed());
    }
    return groups;
}

// Splits a semicolon list and tolerates blanks and a trailing separator: "a.desktop; b.desktop;"
// gives two ids.
QStringList listValue(const QString &value)
{
    QStringList out;
    for (const QString &item : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

// The installed desktop entries: id -> its groups. An id is the path below an applications
// folder with "/" read as "-"; the first folder holding an id hides it in the later ones.
QHash<QString, Groups> installedEntries(const QStringList &dataFolders)
{
    QHash<QString, Groups> entries;
    for (const QString &data : dataFolders) {
        const QString applications = data + QStringLiteral("/applications");
        QDirIterator it(applications, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The + 1 skips the slash after the folder, so applications/kde/foo.desktop becomes
            // "kde-foo.desktop".
            const QString id = path.mid(applications.size() + 1).replace(QLatin1Char('/'), QLatin1Char('-'));
            // Hidden entries are indexed too. A user's entry with Hidden=true thus masks the
            // system entry of the same id, and usable then rejects it.
            if (!entries.contains(id))
                entries.insert(id, readGroups(path));
        }
    }
    return entries;
}

bool usable(const QHash<QString, Groups> &installed, const QString &id)
{
    const auto found = installed.constFind(id);
    if (found == installed.cend())
        return false;
    // A file that could not be read has no such group, so it counts as not installed.
    const QHash<QString, QString> entry = found->value(QStringLiteral("Desktop Entry"));
    return !entry.isEmpty() && entry.value(QStringLiteral("Hidden")) != QLatin1String("true");
}

} // namespace

Folders Folders::current()
{
    Folders f;
    const QString home = QDir::homePath();
    // The user's own folder comes first, which is what gives the user's lists and entries
    // precedence over the system's.
    f.config = QStringList{environmentFolder("XDG_CONFIG_HOME", home + QStringLiteral("/.config"))}
        + environmentList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    f.data = QStringList{environmentFolder("XDG_DATA_HOME", home + QStringLiteral("/.local/share"))}
        + environmentList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    for (const QString &desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        f.desktops.append(desktop.toLower());
    return f;
}

std::optional<QString> defaultApplication(const QString &type, const Folders &folders)
{
    // The lists in their order of precedence.
    QStringList lists;
    // With desktops {"gnome"}, a folder contributes gnome-mimeapps.list and then mimeapps.list.
    // Paths that don't exist may be listed, as they read as empty.
    const auto addLists = [&](const QString &folder) {
        for (const QString &desktop : folders.desktops)
            lists.append(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        lists.append(folder + QStringLiteral("/mimeapps.list"));
    };
    for (const QString &config : folders.config)
        addLists(config);
    for (const QString &data : folders.data)
        addLists(data + QStringLiteral("/applications"));

    const QHash<QString, Groups> installed = installedEntries(folders.data);
    QStringList defaults;
    QStringList added;
    QSet<QString> removed;
    for (const QString &list : lists) {
        // Removals are gathered before this list's defaults and additions are filtered. Ids
        // accepted from an earlier list stay, so a system list can't take away a user's choice.
        const Groups groups = readGroups(list);
        // A list's removals hold for itself and the lists below it.
        for (const QString &id : listValue(groups.value(QStringLiteral("Removed Associations")).value(type)))
            removed.insert(id);
        for (const QString &id : listValue(groups.value(QStringLiteral("Default Applications")).value(type)))
            if (!removed.contains(id))
                defaults.append(id);
        for (const QString &id : listValue(groups.value(QStringLiteral("Added Associations")).value(type)))
            if (!removed.contains(id))
                added.append(id);
    }
    // Defaults from all the lists are tried before any addition, so a system default outranks an
    // association the user merely added.
    for (const QStringList &candidates : {defaults, added}) {
        for (const QString &id : candidates)
            if (usable(installed, id))
                return id;
    }
    // Any installed entry that says it opens the type, in a stable order.
    QStringList ids = installed.keys();
    // QHash has no fixed iteration order; without the sort the answer could change between runs.
    ids.sort();
    for (const QString &id : ids) {
        const QStringList types = listValue(installed.value(id).value(QStringLiteral("Desktop Entry")).value(QStringLiteral("MimeType")));
        // By now removed holds the removals of every list, so here a removal counts wherever it
        // was made.
        if (types.contains(type) && !removed.contains(id) && usable(installed, id))
            return id;
    }
    return std::nullopt;
}

} // namespace MimeApps
