/*
 * Turns one judged item into the plain text a language model reads, and writes the standing
 * instructions that go with it. explanationFacts puts one fact on each line, leaving out the
 * optional ones that are absent, and relies on small helpers for the path, kind, age and contents.
 * childNames can supply the contents list, with names but no sizes. The instructions tell the
 * model to treat the rating and its reasons as final, so they depend on the rating and "Why" lines
 * written here.
 */
#include "ExplanationFacts.h"

#include "ByteCountFormatter.h"
#include "FileSystem.h"
#include "Paths.h"
#include "TextOrder.h"

#include <QFile>

#include <algorithm>
#include <memory>

namespace SafeToDelete {

namespace {

// Caps the "Inside" line: with 15 entries, 12 are named and the line ends in ", and 3 more".
constexpr qsizetype kListedContents = 12;

// Shortens a path in the home folder to start with "~". Both sides are standardized first so that
// the prefix test compares like with like.
QString displayPath(const QString &path, const QString &home)
{
    const QString item = Paths::standardized(path);
    const QString base = Paths::standardized(home);
    if (item == base)
        return QStringLiteral("~");
    // The added slash keeps "/Users/me2/a" from counting as inside "/Users/me". For
    // "/Users/me/Downloads/a.zip", dropping the 9 characters of the base leaves
    // "~/Downloads/a.zip".
    if (item.startsWith(base + QLatin1Char('/')))
        return QLatin1Char('~') + item.mid(base.size());
    return item;
}

// gatherFacts doesn't count a package as a directory, so a package named "Box.app" reads "app
// file" here, not "folder".
QString kind(const QString &path, const Facts &facts)
{
    if (facts.isDirectory)
        return QStringLiteral("folder");
    const QString ext = Paths::extension(Paths::lastComponent(path)).toLower();
    return ext.isEmpty() ? QStringLiteral("file") : ext + QStringLiteral(" file");
}

// Counts whole 24-hour periods, not calendar days: 23 hours gives "today" even across midnight,
// and 47 hours gives "yesterday". A lastUsed later than now gives zero or a negative count, which
// also reads "today".
QString age(const QDateTime &lastUsed, const QDateTime &now)
{
    const qint64 days = lastUsed.msecsTo(now) / 86'400'000; // truncated toward zero
    if (days < 1)
        return QStringLiteral("today");
    if (days == 1)
        return QStringLiteral("yesterday");
    return QString::number(days) + QStringLiteral(" days ago");
}

// Keeps the order it is given and adds a size only to entries that have one. The caller skips
// empty lists, which would leave a bare "Inside: ".
QString contentsLine(const QList<ContentItem> &contents)
{
    QStringList parts;
    for (qsizetype i = 0; i < std::min(contents.size(), kListedContents); ++i) {
        const ContentItem &c = contents.at(i);
        parts.append(c.bytes ? c.name + QStringLiteral(" (") + ByteCountFormatter::file(*c.bytes) + QLatin1Char(')')
                             : c.name);
    }
    QString line = QStringLiteral("Inside: ") + parts.join(QStringLiteral(", "));
    if (contents.size() > kListedContents)
        line += QStringLiteral(", and ") + QString::number(contents.size() - kListedContents) + QStringLiteral(" more");
    return line;
}

// Lets a unique_ptr own the directory stream. The pointer calls this only when it isn't null, so a
// failed open is never closed.
struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

} // namespace

QString explanationFacts(const QString &path, Level level, const QString &summary, const QStringList &reasons,
                         const Facts &facts, std::optional<qint64> size, const QList<ContentItem> &contents,
                         const QString &home, const QDateTime &now)
{
    QStringList lines;
    lines.append(QStringLiteral("Path: ") + displayPath(path, home));
    QString kindLine = QStringLiteral("Kind: ") + kind(path, facts);
    if (size)
        kindLine += QStringLiteral(", ") + ByteCountFormatter::file(*size);
    lines.append(kindLine);
    // Summaries such as "A cache" carry no full stop, so one is added: "Safety rating (final):
    // Safe to delete. A cache." Reasons are whole sentences and are joined with spaces alone.
    lines.append(QStringLiteral("Safety rating (final): ") + title(level) + QStringLiteral(". ") + summary
                 + QLatin1Char('.'));
    if (!reasons.isEmpty())
        lines.append(QStringLiteral("Why: ") + reasons.join(QLatin1Char(' ')));
    if (facts.lastUsed)
        lines.append(QStringLiteral("Last opened: ") + age(*facts.lastUsed, now));
    if (facts.isGitRepository)
        lines.append(QStringLiteral("It's a Git repository."));
    if (facts.cloudOnly)
        lines.append(QStringLiteral("It's stored only in iCloud, not downloaded to this Mac."));
    if (!contents.isEmpty())
        lines.append(contentsLine(contents));
    return lines.join(QLatin1Char('\n'));
}

QList<ContentItem> childNames(const QString &folder)
{
    std::unique_ptr<DIR, DirCloser> dir(FileSystem::opendir(Paths::encoded(folder)));
    // A folder that can't be opened gives the same empty list as one with nothing visible, and
    // explanationFacts then omits the "Inside" line.
    if (!dir)
        return {};
    QStringList names;
    while (dirent *entry = readdir(dir.get())) {
        // The leading-dot test drops "." and ".." along with hidden entries.
        if (entry->d_name[0] != '.')
            names.append(Paths::decoded(entry->d_name));
    }
    // readdir promises no order, so sorting keeps the text the same from one call to the next.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return TextOrder::plainCompare(a, b) < 0; });
    QList<ContentItem> items;
    for (const QString &name : names)
        items.append(ContentItem{name, std::nullopt});
    return items;
}

// The empty strings become blank lines between paragraphs. Each arg call fills "%1" only in the
// literal it follows: the computer in the first paragraph, the system in the last.
QString explanationInstructions(const RunningSystem &where)
{
    return QStringList{
        QStringLiteral("You help people decide whether to delete files and folders on their %1. Explain, in plain "
                       "language for someone who isn't technical, what the item is, what it's used for, and what "
                       "changes if it's deleted.")
            .arg(where.computer),
        QString(),
        QStringLiteral("Each item comes with a safety rating and the reasons for it. They come from checks Vellumo has "
                       "already made and are final. Base every part of your answer on them: never contradict them, and "
                       "never call an item safer or riskier than the rating says."),
        QString(),
        QStringLiteral("Facts to keep straight:"),
        QStringLiteral("- Deleting a cache, log, or build folder never breaks the app or tool that made it; it rebuilds "
                       "the folder when it needs it, which can make it slower the first time."),
        QStringLiteral("- Deleting an installer (.dmg, .pkg) or a download archive doesn't remove the app that was "
                       "installed from it."),
        QStringLiteral("- Deleting an app's data or settings doesn't remove the app; the app starts fresh, and may lose "
                       "what was saved."),
        QStringLiteral("- Data an app saved, such as accounts, messages, or documents, isn't rebuilt; only caches are."),
        QStringLiteral("- Leftover data from an app that's no longer installed isn't used by anything."),
        QStringLiteral("- Deleting a backup or personal file removes the only copy unless there's another one somewhere "
                       "else."),
        QStringLiteral("Use only the facts given and general knowledge about %1 and well-known apps. If the name "
                       "doesn't tell you what something is, say you can't tell from its name and don't guess what it's "
                       "for. Don't say how to recover the item or whether deleting is permanent, and don't mention the "
                       "App Store, the Trash, or Terminal. Each section says something new; don't repeat the rating's "
                       "reasons word for word. Keep the sections consistent with each other. Be calm and concrete, two "
                       "or three sentences each.")
            .arg(where.system),
    }.join(QLatin1Char('\n'));
}

} // namespace SafeToDelete
