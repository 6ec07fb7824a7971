// Whether windows blend: on X11 exactly while a compositing manager (xcompmgr) runs, asked of
// the X server by a child copy of this program on a private display; offscreen never.
#include "../app/AppTestSupport.h"
#include "ChildProcesses.h"
#include "Material.h"
#include "PrivateDisplay.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Set in the environment of the child copy; the test looks for it to tell which of its two roles
// it is running in.
const char *const kChildVariable = "VELLUMO_BLEND_TEST_CHILD";

// Whether someone owns the compositing-manager selection of screen 0, asked on a connection
// of its own.
bool compositorOwnsSelection(const QString &display)
{
    // `xcb_connect` returns a connection object even on failure, so the error is asked for
    // separately and the object is released on both paths.
    xcb_connection_t *c = xcb_connect(display.toLatin1().constData(), nullptr);
    bool owned = false;
    if (!xcb_connection_has_error(c)) {
        const char *name = "_NET_WM_CM_S0";
        // The 0 has the server create the atom if nobody has used the name yet, so a missing
        // manager shows up as a selection without owner. The length leaves out the terminating
        // null.
        auto *a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        if (a) {
            auto *o = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a->atom), nullptr);
            owned = o && o->owner != XCB_NONE;
            // Replies are allocated with `malloc` and belong to the caller; `free` accepts the
            // null of a failed request.
            std::free(o);
        }
        std::free(a);
    }
    xcb_disconnect(c);
    return owned;
}

// What a child on the display answers: "blend 1" or "blend 0".
QString childAnswer(QProcessEnvironment env)
{
    env.insert(kChildVariable, "1");
    // Replaces any platform the parent was started with, since the child has to talk to the X
    // server.
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter leads the child straight into the test below, where the variable makes it answer
    // and exit.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=WindowsBlend.*"});
    if (!child.waitForFinished(60000))
        return QStringLiteral("no answer");
    const QString out = QString::fromLocal8Bit(child.readAll());
    // The test framework prints lines of its own before the answer, so the answer is found by its
    // prefix.
    for (const QString &line : out.split('\n'))
        if (line.startsWith("blend "))
            return line.trimmed();
    // Without an answer the whole output is returned, error output included, so the failed
    // comparison shows what went wrong.
    return out;
}

TEST(WindowsBlend, OnX11ExactlyWhileACompositingManagerRuns)
{
    // Has to come first: a child that got past it would start a display and further children
    // itself.
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        std::printf("blend %d\n", Material::windowsBlend() ? 1 : 0);
        // `_Exit` does not flush stdio, so without this the answer could be lost in the buffer of
        // the pipe.
        std::fflush(stdout);
        std::_Exit(0);
    }
    EXPECT_FALSE(Material::windowsBlend()) << "offscreen nothing blends";

    const QString xcompmgr = QStandardPaths::findExecutable("xcompmgr");
    ASSERT_FALSE(QStandardPaths::findExecutable("Xvfb").isEmpty()) << "Xvfb is missing: run scripts/setup";
    ASSERT_FALSE(xcompmgr.isEmpty()) << "xcompmgr is missing: run scripts/setup";
    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display.name());
    QTemporaryDir scratch;
    env.insert("TMPDIR", scratch.path()); // the child ends without cleaning up
    env.insert("VELLUMO_TEST_TMPDIR_KEPT_BY_PARENT", "1");

    EXPECT_EQ(childAnswer(env), "blend 0") << "no compositing manager";

    QProcess manager;
    manager.setProcessEnvironment(env);
    endWithThisProcess(manager);
    manager.start(xcompmgr, {});
    ASSERT_TRUE(manager.waitForStarted());
    // A started process has not necessarily claimed the selection yet, so asking a child right
    // away could still give `blend 0`.
    ASSERT_TRUE(waitUntil([&] { return compositorOwnsSelection(display.name()); }, 10000))
        << "xcompmgr never took the compositing-manager selection";
    EXPECT_EQ(childAnswer(env), "blend 1") << "xcompmgr runs";

    endGently(manager);
    // Waits for the selection to be free again, so that the last child is not asked while the old
    // owner is still registered.
    ASSERT_TRUE(waitUntil([&] { return !compositorOwnsSelection(display.name()); }, 10000));
    // Each answer comes from a new process, so nothing remembered from the earlier state can
    // affect it.
    EXPECT_EQ(childAnswer(env), "blend 0") << "xcompmgr ended";
}

} // namespace
