// Children looked up by class: a class without its own meta-object is refused when the code is
// compiled, and the app's code looks children up in no other way.
#include "ChildLookup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// No Q_OBJECT: QObject::findChild takes any child at all for one of these.
class Unmarked : public QObject
{
};

template <typename T>
concept FoundByClass = requires(const QObject *parent) {
    ChildLookup::find<T>(parent);
    ChildLookup::find<T>(parent, Qt::FindDirectChildrenOnly);
    ChildLookup::findAll<T>(parent);
    ChildLookup::findAll<T>(parent, QString(), Qt::FindDirectChildrenOnly);
};

static_assert(FoundByClass<QObject>);
static_assert(FoundByClass<QTimer>);
static_assert(FoundByClass<const QTimer>);
static_assert(!FoundByClass<Unmarked>);
static_assert(!FoundByClass<const Unmarked>);

QString sourceDir()
{
    const QString dir = qEnvironmentVariable("VELLUMO_SOURCE_DIR");
    if (!dir.isEmpty())
        return dir;
    // Run by hand: this file lives in tests/core/ of the source tree.
    QDir here = QFileInfo(QStringLiteral(__FILE__)).dir();
    here.cd(QStringLiteral("../.."));
    return here.absolutePath();
}

} // namespace

TEST(ChildLookup, FindsByTheClassItself)
{
    QObject parent;
    auto *plain = new QObject(&parent);
    auto *timer = new QTimer(&parent);
    auto *inner = new QTimer(plain);
    EXPECT_EQ(ChildLookup::find<QTimer>(&parent), timer);
    EXPECT_EQ(ChildLookup::findAll<QTimer>(&parent), (QList<QTimer *>{inner, timer})); // depth first
    EXPECT_EQ(ChildLookup::findAll<QTimer>(&parent, Qt::FindDirectChildrenOnly), QList<QTimer *>{timer});
}

// The app, its engine, its platform services and its tools look children up only through
// ChildLookup, so a class without Q_OBJECT can never be asked for.
TEST(ChildLookup, TheAppsCodeUsesNoUncheckedLookUp)
{
    const QRegularExpression unchecked(QStringLiteral(R"(\bfindChild(?:ren)?\s*<)"));
    const QString root = sourceDir();
    const QString exempt = QDir(root).filePath(QStringLiteral("core/base/ChildLookup.h"));
    QStringList found;
    int files = 0;
    for (const char *folder : {"core", "platform", "Vellumo", "tools"}) {
        QDirIterator it(QDir(root).filePath(QLatin1String(folder)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path == exempt)
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
            ++files;
            int number = 0;
            while (!file.atEnd()) {
                ++number;
                const QString line = QString::fromUtf8(file.readLine());
                const QString code = line.left(line.indexOf(QLatin1String("//")));
                if (unchecked.match(code).hasMatch())
                    found << QStringLiteral("%1:%2: %3").arg(QDir(root).relativeFilePath(path)).arg(number).arg(line.trimmed());
            }
        }
    }
    EXPECT_GT(files, 100) << qPrintable(root);
    EXPECT_TRUE(found.isEmpty()) << "use ChildLookup::find or findAll:\n" << qPrintable(found.join(QLatin1Char('\n')));
}
