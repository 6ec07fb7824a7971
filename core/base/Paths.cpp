#include "Paths.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <climits>
#include <cstdlib>
#include <memory>

namespace Paths {

QString standardized(const QString &path)
{
    if (path.isEmpty())
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QStringList out;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!out.isEmpty() && out.last() != QLatin1String(".."))
                out.removeLast();
            else if (!absolute)
                out.append(part);
            continue;
        }
        out.append(part);
    }
    const QString joined = out.join(QLatin1Char('/'));
    if (absolute)
        return QLatin1Char('/') + joined;
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

QString resolvingSymlinks(const QString &path)
{
    QString current = standardized(path);
    QString rest;
    while (true) {
        const QByteArray encoded = QFile::encodeName(current);
        std::unique_ptr<char, decltype(&free)> resolved(realpath(encoded.constData(), nullptr), &free);
        if (resolved) {
            const QString base = QFile::decodeName(resolved.get());
            return rest.isEmpty() ? base : appending(base, rest);
        }
        if (current == QLatin1String("/") || current.isEmpty() || !current.contains(QLatin1Char('/')))
            return standardized(path);
        const QString name = lastComponent(current);
        rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        current = parent(current);
    }
}

QString lastComponent(const QString &path)
{
    if (path == QLatin1String("/"))
        return path;
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

QString parent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return p.left(slash);
}

QString extension(const QString &path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return QString();
    return name.mid(dot + 1);
}

QString appending(const QString &parentPath, const QString &name)
{
    if (parentPath.endsWith(QLatin1Char('/')))
        return parentPath + name;
    return parentPath + QLatin1Char('/') + name;
}

QByteArray appendingBytes(const QByteArray &parentPath, QByteArrayView name)
{
    QByteArray path;
    path.reserve(parentPath.size() + name.size() + 1);
    path.append(parentPath);
    if (!path.endsWith('/'))
        path.append('/');
    path.append(name);
    return path;
}

bool isStrictlyUnder(const QString &path, const QString &root)
{
    if (root == QLatin1String("/"))
        return path.size() > 1 && path.startsWith(QLatin1Char('/'));
    return path.size() > root.size() + 1 && path.startsWith(root) && path.at(root.size()) == QLatin1Char('/');
}

bool isAtOrUnder(const QString &path, const QString &root)
{
    return path == root || isStrictlyUnder(path, root);
}

} // namespace Paths
