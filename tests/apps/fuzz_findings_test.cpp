/*
 * Replays each stored input file through checkInformationList(), where an empty result text means
 * the input passed.
 */
#include "InformationListCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// Every input the fuzz target ever stopped on, and its seed corpus, read again on every run.
TEST(FuzzFindings, InformationListsAreReadSafely)
{
    // Without the variable, the path climbs two folders from this source file.
    const QString source = qEnvironmentVariableIsSet("VELLUMO_SOURCE_DIR")
                               ? qEnvironmentVariable("VELLUMO_SOURCE_DIR")
                               : QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../..");
    int inputs = 0;
    for (const char *folder : {"tests/fuzz/findings", "tests/fuzz/corpus"}) {
        const QDir dir(source + QLatin1Char('/') + QLatin1String(folder));
        for (const QFileInfo &entry : dir.entryInfoList(QDir::Files)) {
            SCOPED_TRACE(entry.fileName().toStdString());
            QFile file(entry.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(checkInformationList(file.readAll()).toStdString(), "");
            ++inputs;
        }
    }
    // A wrong source folder only gives empty listings, so without this count the test would pass
    // having read nothing.
    EXPECT_GT(inputs, 0);
}
