/*
 * Maps the path of a running executable to the desktop application it belongs to. DesktopEntry
 * turns .desktop files into keys and command words, and ApplicationCatalogue::read() builds a
 * Snapshot from them: the list of applications plus one hash by program path and one by claimed
 * folder. current() hands out the cached snapshot and rebuilds it when stamp() shows a changed
 * entry folder, with m_mutex guarding the cache. A published snapshot is not modified again, so
 * lookup() and applications() read it without the lock. The hashes are matched by exact string, so
 * programs must be real paths and claims must end in "/".
 */
#include "ApplicationCatalogue.h"

#include "Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>

namespace {

// Bytes read from one entry file; keys beyond the first 256 KiB are ignored.
constexpr qint64 kEntryLimit = 256 * 1024;

// Programs that start another program: their path says nothing about the application.
bool isLauncher(const QString &program)
{
    // Anchored at both ends, so the whole file name must match: "python3.11" is a launcher,
    // "pythonista" is not. The name tested is that of the resolved program, so a link called "foo"
    // that leads to "snap" counts as a launcher too.
    static const QRegularExpression names(QStringLiteral(
        "^(sh|bash|dash|zsh|env|python[0-9.]*|perl[0-9.]*|ruby[0-9.]*|java|node|nodejs|gjs|mono|wine|"
        "flatpak|snap|xdg-open|gio|sudo|pkexec|gksu|gksudo|kdesu|exo-open|run-mailcap|sensible-.*)$"));
    return names.match(Paths::lastComponent(program)).hasMatch();
}

// Adds the "/" just once, since the result is used as a hash key and "/opt/foo" and "/opt/foo/"
// must not become two folders.
QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Folders carry the execute permission as well, so the file test is needed beside it.
bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

// ---- DesktopEntry ----

namespace DesktopEntry {

namespace {
// Works in one pass, so the character after a backslash is consumed with it: an escaped backslash
// followed by "n" gives a backslash and "n", not a newline. Unknown escapes and a lone backslash
// at the end are kept as they are.
QString unescape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's': out.append(QLatin1Char(' ')); break;
        case 'n': out.append(QLatin1Char('\n')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        case '\\': out.append(QLatin1Char('\\')); break;
        default: out.append(QLatin1Char('\\')).append(n); break;
        }
    }
    return out;
}
} // namespace

// An unreadable file gives an empty hash, which the catalogue then rejects for lack of a Type and
// Name.
QHash<QString, QString> read(const QString &file)
{
    QHash<QString, QString> keys;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    const QString text = QString::fromUtf8(f.read(kEntryLimit));
    bool inGroup = false;
    bool seenGroup = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // The next header after [Desktop Entry] ends the scan, so keys of action groups, such
            // as their own Name and Exec, cannot mix with the main ones.
            if (seenGroup && inGroup)
                break;
            inGroup = line == QLatin1String("[Desktop Entry]");
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" and lines with nothing before it.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        // The first value of a key wins. "Name[de]" contains a bracket and is skipped, so the row
        // name does not depend on the language.
        if (key.contains(QLatin1Char('[')) || keys.contains(key))
            continue; // localised variants and repeats
        keys.insert(key, unescape(line.mid(eq + 1).trimmed().toString()));
    }
    return keys;
}

// The second of two unescaping layers: read() has already handled the value's own escapes, and
// here a backslash inside quotes protects the next character. Four backslashes in a quoted file
// value become two in read() and one here. Outside quotes a backslash is ordinary text, and an
// unclosed quote runs to the end. Field codes such as %U stay in the list as plain arguments.
QStringList arguments(const QString &exec)
{
    QStringList args;
    QString current;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current.append(exec.at(++i));
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current.append(c);
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            // Remembers that a quote was opened, so "" yields an empty argument instead of
            // vanishing. Quotes may also sit inside a word: a"b c"d is the single argument "ab
            // cd".
            any = true;
        } else if (c.isSpace()) {
            if (any || !current.isEmpty())
                args.append(current);
            current.clear();
            any = false;
        } else {
            current.append(c);
        }
    }
    if (any || !current.isEmpty())
        args.append(current);
    return args;
}

} // namespace DesktopEntry

// ---- ApplicationCatalogue ----

struct ApplicationCatalogue::Snapshot {
    QList<Application> applications;
    QHash<QString, ApplicationMatch> programs; // real path → application
    QHash<QString, ApplicationMatch> folders;  // claimed folder, with "/" → application
};

// Reads nothing from disk; the first lookup() or applications() call does.
ApplicationCatalogue::ApplicationCatalogue(QStringList entryFolders, QStringList pathFolders, QStringList sharedFolders,
                                           qint64 refreshIntervalMs)
    : m_entryFolders(std::move(entryFolders)), m_pathFolders(std::move(pathFolders)),
      m_sharedFolders(std::move(sharedFolders)), m_refreshIntervalMs(refreshIntervalMs)
{
}

ApplicationCatalogue::~ApplicationCatalogue() = default;

// The user's folder comes first so that its entries hide system entries with the same id. A
// relative XDG_DATA_HOME is treated as unset, and relative parts of XDG_DATA_DIRS are skipped.
QStringList ApplicationCatalogue::defaultEntryFolders()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !dataHome.startsWith(QLatin1Char('/')))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList folders{dataHome + QStringLiteral("/applications")};
    for (const QString &dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (dir.startsWith(QLatin1Char('/')))
            folders.append(Paths::appending(Paths::standardized(dir), QStringLiteral("applications")));
    folders.removeDuplicates();
    return folders;
}

// The match is on the exact folder, not on what lies below it: a program in /opt claims just
// itself, while one in /opt/foo claims /opt/foo/. The home folder is listed so that a program
// lying directly in it does not claim all the user's files.
QStringList ApplicationCatalogue::defaultSharedFolders()
{
    const QString home = QDir::homePath();
    return {QStringLiteral("/bin"),           QStringLiteral("/sbin"),          QStringLiteral("/usr/bin"),
            QStringLiteral("/usr/sbin"),      QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/local/sbin"),
            QStringLiteral("/usr/games"),     QStringLiteral("/usr/local/games"), QStringLiteral("/usr/lib"),
            QStringLiteral("/usr/libexec"),   QStringLiteral("/usr/local/lib"), QStringLiteral("/lib"),
            QStringLiteral("/opt"),           QStringLiteral("/snap/bin"),      home + QStringLiteral("/.local/bin"),
            home + QStringLiteral("/bin"),    home};
}

// The instance is created once and not deleted, so functions from lookupFunction() stay usable
// while the process shuts down. PATH and the XDG variables are read at the first call; later
// changes to them have no effect.
ApplicationCatalogue &ApplicationCatalogue::shared()
{
    static ApplicationCatalogue *instance = new ApplicationCatalogue(
        defaultEntryFolders(), qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts),
        defaultSharedFolders());
    return *instance;
}

QList<qint64> ApplicationCatalogue::stamp() const
{
    // A folder's modification time changes when an entry is added, removed or replaced
    // (editors and package managers write a new file and rename it into place).
    QList<qint64> out;
    auto add = [&out](const QString &folder) {
        struct stat st {};
        if (::stat(Paths::encoded(folder).constData(), &st) != 0) {
            // A missing folder still takes a place in the list, so its later creation changes the
            // stamp.
            out.append(-1);
            return;
        }
        // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005. Whole seconds alone
        // would miss a second change within the same second.
        out.append(qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec);
    };
    for (const QString &folder : m_entryFolders) {
        add(folder);
        // Adding an entry in a subfolder changes the time of that subfolder but not of its parent,
        // so each one is stamped.
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            add(it.next());
    }
    return out;
}

// The lock is held through the rebuild, so threads arriving meanwhile wait for one read instead of
// starting their own. Callers share ownership of the result and can keep using it after a newer
// snapshot replaces it. With the default interval, a call 400 ms after the last check returns
// without touching the disk.
std::shared_ptr<const ApplicationCatalogue::Snapshot> ApplicationCatalogue::current() const
{
    std::lock_guard lock(m_mutex);
    if (m_snapshot && m_lastCheck.isValid() && m_lastCheck.elapsed() < m_refreshIntervalMs)
        return m_snapshot;
    m_lastCheck.start();
    // Taken before read(): a change made during the read then differs from this stamp and causes
    // another read at a later check.
    QList<qint64> now = stamp();
    if (!m_snapshot || now != m_stamp) {
        m_snapshot = read();
        m_stamp = std::move(now);
    }
    return m_snapshot;
}

// Builds a fresh snapshot without touching the cached one. Wherever two entries compete for an id,
// a program or a folder, the first one met wins, so the order of folders and files decides.
std::shared_ptr<const ApplicationCatalogue::Snapshot> ApplicationCatalogue::read() const
{
    auto snapshot = std::make_shared<Snapshot>();
    QSet<QString> shared;
    // Links are resolved because the folders compared with these come from real program paths;
    // where /bin links to /usr/bin, both give "/usr/bin/".
    for (const QString &folder : m_sharedFolders + m_pathFolders)
        shared.insert(withSlash(Paths::resolvingSymlinks(folder)));

    // Finds a program as a shell would, but returns its real path, or an empty string when it is
    // not found. A relative path containing "/" is refused, as there is no folder it could be
    // relative to.
    auto resolve = [this](const QString &program) -> QString {
        if (program.isEmpty())
            return {};
        QString found;
        if (program.contains(QLatin1Char('/'))) {
            if (program.startsWith(QLatin1Char('/')) && isExecutableFile(program))
                found = program;
        } else {
            for (const QString &folder : m_pathFolders) {
                const QString candidate = Paths::appending(folder, program);
                if (isExecutableFile(candidate)) {
                    found = candidate;
                    break;
                }
            }
        }
        return found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
    };

    QSet<QString> seenIds;
    for (const QString &folder : m_entryFolders) {
        const QString root = withSlash(folder);
        QStringList files;
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        // The directory iterator gives no fixed order; sorting makes the same entry win at each
        // read.
        files.sort();
        for (const QString &file : files) {
            // The desktop file id: the path below the folder with "/" as "-".
            const QString id = file.mid(root.size()).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seenIds.contains(id))
                continue;
            // Recorded before the entry's content is checked, so a user's entry with Hidden=true
            // also hides the system entry of that id.
            seenIds.insert(id);
            const QHash<QString, QString> keys = DesktopEntry::read(file);
            const QString name = keys.value(QStringLiteral("Name"));
            if (keys.value(QStringLiteral("Type")) != QLatin1String("Application") || name.isEmpty()
                || keys.value(QStringLiteral("NoDisplay")) == QLatin1String("true")
                || keys.value(QStringLiteral("Hidden")) == QLatin1String("true")
                || keys.value(QStringLiteral("Terminal")) == QLatin1String("true"))
                continue;
            const QString tryExec = keys.value(QStringLiteral("TryExec"));
            const QString triedProgram = resolve(tryExec);
            if (!tryExec.isEmpty() && triedProgram.isEmpty())
                continue; // not installed

            QStringList args = DesktopEntry::arguments(keys.value(QStringLiteral("Exec")));
            // "env VAR=value program ..." runs program.
            if (!args.isEmpty() && Paths::lastComponent(args.first()) == QLatin1String("env")) {
                // For "env LANG=C foo %U" this drops "env" and "LANG=C" and leaves "foo" in front.
                args.removeFirst();
                while (!args.isEmpty() && (args.first().contains(QLatin1Char('=')) || args.first().startsWith(QLatin1Char('-'))))
                    args.removeFirst();
            }
            QString program = resolve(args.value(0));
            // Falls back to the TryExec program when the Exec command is empty or cannot be
            // resolved.
            if (program.isEmpty())
                program = triedProgram;

            Application app;
            app.name = name;
            app.entry = file;
            if (!program.isEmpty() && !isLauncher(program)) {
                app.program = program;
                const QString own = withSlash(Paths::parent(program));
                // /opt/foo/foo claims /opt/foo/ and with it the helpers below; /usr/bin/foo claims
                // no folder, or it would take in unrelated programs.
                if (!shared.contains(own))
                    app.claims.append(own);
            }
            const QString snap = keys.value(QStringLiteral("X-SnapInstanceName"));
            // The name must be a single path component: a "/" or a leading "." could make the
            // claim point to a different folder.
            if (!snap.isEmpty() && !snap.contains(QLatin1Char('/')) && !snap.startsWith(QLatin1Char('.')))
                app.claims.append(QStringLiteral("/snap/%1/").arg(snap));
            const QString flatpak = keys.value(QStringLiteral("X-Flatpak"));
            if (!flatpak.isEmpty() && !flatpak.contains(QLatin1Char('/')) && !flatpak.startsWith(QLatin1Char('.'))) {
                app.claims.append(QStringLiteral("/var/lib/flatpak/app/%1/").arg(flatpak));
                app.claims.append(QDir::homePath() + QStringLiteral("/.local/share/flatpak/app/%1/").arg(flatpak));
            }
            // Nothing could match such an entry, for example a script started through python3 with
            // no Snap or Flatpak key.
            if (app.program.isEmpty() && app.claims.isEmpty())
                continue;

            // A row's identity and path: the program, or the first claimed folder.
            const QString path = app.program.isEmpty() ? app.claims.first().chopped(1) : app.program;
            // Without a program the path is the first claim minus its trailing "/", so
            // "/snap/foo/" gives "/snap/foo".
            const ApplicationMatch match{path, name, path};
            // Entries sharing a program are all listed in applications, but its processes go to
            // the first of them.
            if (!app.program.isEmpty() && !snapshot->programs.contains(app.program))
                snapshot->programs.insert(app.program, match);
            for (const QString &claim : app.claims)
                if (!snapshot->folders.contains(claim))
                    snapshot->folders.insert(claim, match);
            snapshot->applications.append(std::move(app));
        }
    }
    return snapshot;
}

std::optional<ApplicationMatch> ApplicationCatalogue::lookup(const QString &executable) const
{
    if (!executable.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // Holding the snapshot keeps the iterators below valid if another thread rebuilds the
    // catalogue.
    const std::shared_ptr<const Snapshot> snapshot = current();
    if (auto it = snapshot->programs.constFind(executable); it != snapshot->programs.constEnd())
        return *it;
    if (snapshot->folders.isEmpty())
        return std::nullopt;
    // The nearest claimed folder above the executable.
    for (qsizetype slash = executable.lastIndexOf(QLatin1Char('/')); slash > 0;
         slash = executable.lastIndexOf(QLatin1Char('/'), slash - 1)) {
        // For /opt/foo/lib/helper this tries "/opt/foo/lib/", "/opt/foo/" and "/opt/" in turn. The
        // loop ends before the root folder.
        if (auto it = snapshot->folders.constFind(executable.left(slash + 1)); it != snapshot->folders.constEnd())
            return *it;
    }
    return std::nullopt;
}

ApplicationLookup ApplicationCatalogue::lookupFunction() const
{
    return [this](const QString &executable) { return lookup(executable); };
}

QList<ApplicationCatalogue::Application> ApplicationCatalogue::applications() const
{
    return current()->applications;
}
