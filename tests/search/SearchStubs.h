#pragma once

#include "Fixtures.h"
#include "Spotlight.h"

#include <QByteArrayList>
#include <QString>

#include <ostream>

#include <sys/types.h>

// Readable QString values in test failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Stand-ins for the search tool: small bash scripts in a fixture folder. The common stub
// records its pid and its arguments (NUL-separated) and prints the file "output".
class StubTool
{
public:
    // body runs after the recording lines; $STUB is the stub's folder.
    explicit StubTool(const QString &body = QStringLiteral("cat \"$STUB/output\""));
    ~StubTool();
    StubTool(const StubTool &) = delete;
    StubTool &operator=(const StubTool &) = delete;

    QString path() const { return m_path; }
    QString folder() const { return m_tree.root(); }
    FixtureTree &tree() { return m_tree; }
    void setOutput(const QByteArray &bytes);
    // Paths joined with NUL separators.
    void setOutputPaths(const QStringList &paths);
    QByteArrayList arguments() const;
    // The stub's pid once it has started (waits for it), or -1.
    pid_t waitForPid(const QString &name = QStringLiteral("pid")) const;

private:
    FixtureTree m_tree;
    QString m_path;
};

// Points the queries at a tool for the scope's life.
class ToolScope
{
public:
    explicit ToolScope(const QString &path) { Spotlight::setToolPathForTesting(path); }
    ~ToolScope() { Spotlight::setToolPathForTesting(QString()); }
    ToolScope(const ToolScope &) = delete;
    ToolScope &operator=(const ToolScope &) = delete;
};

// The vellumo-mdfind built with the app.
QString builtSearchTool();
// True once pid is gone or a zombie that is not ours to reap (waits a few seconds).
bool processEnded(pid_t pid);
// Whether pid is still our unreaped child.
bool isOurUnreapedChild(pid_t pid);
