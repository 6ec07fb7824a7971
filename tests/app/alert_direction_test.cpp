// Alerts read in the interface's direction, whatever the direction of the names they quote.
#include "../support/DrawnText.h"
#include "DisplayText.h"
#include "PlainTextLabels.h"

#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

// A sentence that begins with a name written the other way keeps its order: it starts on the
// interface's side, with the name, in the text and the informative text alike.
TEST(AlertDirection, ASentenceStartingWithANameWrittenTheOtherWayKeepsItsOrder)
{
    const struct {
        Qt::LayoutDirection direction;
        QString name;
        QString reason;
    } cases[] = {
        {Qt::LeftToRight, QStringLiteral("עברית report.pdf"), QStringLiteral("No such file or directory")},
        {Qt::RightToLeft, QStringLiteral("report.pdf"), QStringLiteral("הקובץ לא נמצא")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.direction == Qt::LeftToRight ? "left to right" : "right to left");
        QApplication::setLayoutDirection(c.direction);
        const QString sentence = DisplayText::isolated(c.name) + QStringLiteral(": ") + c.reason;
        QMessageBox box;
        box.setTextFormat(Qt::PlainText);
        box.setText(sentence);
        box.setInformativeText(sentence);
        PlainTextLabels::apply(&box);
        box.show();
        QApplication::processEvents();
        const DrawnText::Painted painted = DrawnText::painted(&box);
        const QString nameStart = c.name.left(5);
        const QString reasonStart = c.reason.section(QLatin1Char(' '), 0, 0);
        int lines = 0;
        for (const QString &line : painted.lines) {
            if (!line.contains(reasonStart))
                continue;
            ++lines;
            // Read left to right: the name comes first in a left-to-right interface, last otherwise.
            EXPECT_EQ(line.indexOf(nameStart) < line.indexOf(reasonStart), c.direction == Qt::LeftToRight) << line.toStdString();
        }
        EXPECT_EQ(lines, 2) << painted.lines.join(QLatin1Char('|')).toStdString();
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}
