/*
 * Finds the system's name in the first os-release file that exists. The value of its NAME line
 * goes through unquoted() and then cleaned(), and replaces the default only if something is left.
 * current() keeps the result for the life of the process.
 */
#include "RunningSystem.h"

#include "FileContents.h"

#include <QFileInfo>

namespace {

constexpr qint64 kMostBytes = 64 * 1024;
constexpr qsizetype kLongestName = 80;

// A value as the shell would read it: quotes removed, and inside double quotes the escapes of
// " \ $ and ` undone.
QString unquoted(const QString &raw)
{
    // Between single quotes a backslash is an ordinary character, so nothing is undone.
    if (raw.size() >= 2 && raw.front() == QLatin1Char('\'') && raw.back() == QLatin1Char('\''))
        return raw.mid(1, raw.size() - 2);
    if (raw.size() < 2 || raw.front() != QLatin1Char('"') || raw.back() != QLatin1Char('"'))
        return raw;
    QString out;
    const QString inner = raw.mid(1, raw.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        // Before any other character the backslash stays: \$ becomes $, but \n remains two
        // characters.
        if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size() && QStringLiteral("\"\\$`").contains(inner[i + 1]))
            ++i;
        out += inner[i];
    }
    return out;
}

QString cleaned(const QString &name)
{
    QString out;
    for (const QChar c : name)
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            out += c;
    // Trimmed again because the cut can fall right after a space.
    return out.simplified().left(kLongestName).trimmed();
}

} // namespace

RunningSystem RunningSystem::fromOsRelease(const QStringList &files)
{
    RunningSystem running{QStringLiteral("computer"), QStringLiteral("Linux")};
    for (const QString &file : files) {
        if (!QFileInfo::exists(file))
            continue;
        const std::optional<QByteArray> contents = FileContents::read(file, kMostBytes);
        if (!contents)
            return running;
        for (const QByteArray &raw : contents->split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            // Matched at the start of the line, so PRETTY_NAME= is not taken for it.
            if (!line.startsWith(QLatin1String("NAME=")))
                continue;
            const QString name = cleaned(unquoted(line.mid(5)));
            if (!name.isEmpty())
                running.system = name;
            // The first NAME line decides, even when nothing is left of it and the default stays.
            break;
        }
        return running;
    }
    return running;
}

const RunningSystem &RunningSystem::current()
{
    static const RunningSystem running = fromOsRelease({QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")});
    return running;
}
