#pragma once

// The scratch folder of the offscreen benchmarks that remove what they make: a new folder under
// a parent (default $TMPDIR, else /tmp), with the XDG folders (and, when asked, the home) pointed
// inside it, so that settings, caches and the Trash are never the user's; removed when the
// Scratch goes, however the benchmark ends. Also their command line, `[--files N] [PARENT]`.
#include "Remover.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct Scratch {
    explicit Scratch(const char *name) : program(name) {}
    const char *program;
    QString path;
    ~Scratch()
    {
        if (path.isEmpty())
            return;
        const Remover::Report report = Remover::remove(path);
        if (!report.ok())
            std::fprintf(stderr, "%s: %s was not removed completely\n", program, qPrintable(path));
    }
};

// Makes the folder (named after the program) and points the environment inside it; call before
// the application object is made. Its path, or empty when it could not be made.
inline QByteArray makeScratch(Scratch &scratch, const QByteArray &parentArg, bool ownHome)
{
    QByteArray parent = !parentArg.isEmpty() ? parentArg : qgetenv("TMPDIR");
    if (parent.isEmpty())
        parent = "/tmp";
    QByteArray base = parent + "/" + scratch.program + "-XXXXXX";
    if (!::mkdtemp(base.data())) {
        std::fprintf(stderr, "%s: ", scratch.program);
        std::perror("mkdtemp");
        return {};
    }
    scratch.path = QString::fromLocal8Bit(base);
    if (ownHome) {
        const QByteArray home = base + "/home";
        ::mkdir(home.constData(), 0700);
        qputenv("HOME", home);
    }
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QByteArray dir = base + "/" + QByteArray(name).toLower();
        ::mkdir(dir.constData(), 0700);
        qputenv(name, dir);
    }
    const QByteArray runtime = base + "/runtime";
    ::mkdir(runtime.constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", runtime);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return base;
}

// A new file of size bytes.
inline bool writeSmallFile(const QByteArray &path, int size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray data(size, 'x');
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && ok;
}

// Writes a new tree's files back before a run: the kernel flushing them meanwhile would take the
// cores the measurement is about.
inline bool writtenBack(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::syncfs(fd);
    ::close(fd);
    return true;
}

struct ScratchArguments {
    int files = 0;
    QByteArray parent;
};

// A benchmark's main: reads `[--files N] [PARENT]` (2 and the usage line when they do not read
// so), runs run with them and a scratch folder to make, and removes that folder afterwards.
inline int scratchMain(int argc, char **argv, const char *program, int defaultFiles,
                       const std::function<int(const ScratchArguments &, Scratch &)> &run)
{
    ScratchArguments arguments{defaultFiles, {}};
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc)
            arguments.files = std::atoi(argv[++i]);
        else if (arguments.parent.isEmpty() && argv[i][0] != '-')
            arguments.parent = argv[i];
        else
            ok = false;
    }
    if (!ok || arguments.files < 1) {
        std::fprintf(stderr, "usage: %s [--files N] [PARENT]\n", program);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Scratch scratch(program);
    return run(arguments, scratch);
}
