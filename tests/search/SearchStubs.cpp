/*
 * Provides the stub tools and process checks that the search tests rely on. A StubTool writes a
 * bash script into its own fixture folder; each run leaves its pid and arguments there as files,
 * which the test reads back. The process checks look at /proc or at the child's wait state without
 * reaping anything.
 */
#include "SearchStubs.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

StubTool::StubTool(const QString &body)
{
    // The pid is written under another name and then moved, so a reader never sees half of it. The
    // arguments are written after it, so a pid alone does not mean they are complete.
    m_path = m_tree.file(QStringLiteral("stub"),
                         QStringLiteral("#!/bin/bash\n"
                                        "STUB=\"$(dirname \"$0\")\"\n"
                                        "echo $$ > \"$STUB/pid.$$\" && mv \"$STUB/pid.$$\" \"$STUB/pid\"\n"
                                        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$STUB/args\"\n")
                                 .toUtf8()
                             + body.toUtf8() + "\n");
    m_tree.chmod(QStringLiteral("stub"), 0755);
    // The default body prints this file, so it has to exist from the start.
    setOutput({});
}

StubTool::~StubTool() = default;

void StubTool::setOutput(const QByteArray &bytes)
{
    m_tree.file(QStringLiteral("output"), bytes);
}

void StubTool::setOutputPaths(const QStringList &paths)
{
    QByteArray out;
    for (const QString &p : paths)
        out += QFile::encodeName(p) + '\0';
    setOutput(out);
}

QByteArrayList StubTool::arguments() const
{
    QFile f(m_tree.path(QStringLiteral("args")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = f.readAll();
    // Each argument ends in NUL; without dropping the last one, split would add an empty argument.
    if (all.endsWith('\0'))
        all.chop(1);
    return all.isEmpty() ? QByteArrayList{} : all.split('\0');
}

pid_t StubTool::waitForPid(const QString &name) const
{
    QFile f(m_tree.path(name));
    // Waits up to about ten seconds. An empty file counts as not yet written.
    for (int i = 0; i < 1000; ++i) {
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray text = f.readAll().trimmed();
            f.close();
            if (!text.isEmpty())
                return pid_t(text.toInt());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

QString builtSearchTool()
{
    QString dir = qEnvironmentVariable("VELLUMO_TOOLS_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../Vellumo");
    return dir + QStringLiteral("/vellumo-mdfind");
}

bool processEnded(pid_t pid)
{
    for (int i = 0; i < 500; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        // The process name stands in parentheses and may hold a ")" itself, so the last one
        // counts: in "12 (a) b) Z" the state letter is two places after it.
        const qsizetype close = text.lastIndexOf(')');
        if (close > 0 && close + 2 < text.size() && text.at(close + 2) == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool isOurUnreapedChild(pid_t pid)
{
    siginfo_t info{};
    // WNOWAIT leaves the child to be reaped by its owner, and WNOHANG makes a running child
    // succeed too. For a pid that is not our child the call fails.
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT | WSTOPPED | WCONTINUED) == 0;
}
