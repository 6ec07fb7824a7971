/*
 * Checks fonts, symbols and text helpers by their results: the font family Qt really matched, the
 * pixels a symbol really drew, the text that came back after eliding. The tests share no state,
 * and each calls the Style and Symbols functions afresh. One of them scans the app's own .cpp and
 * .h files, so it needs the source tree on disk at run time, and sourceDir() finds that tree from
 * VELLUMO_SOURCE_DIR or from the path compiled into this file.
 */
#include "Style.h"
#include "Symbols.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QString sourceDir()
{
    const char *dir = std::getenv("VELLUMO_SOURCE_DIR");
    if (dir)
        return QString::fromLocal8Bit(dir);
    // Run by hand: this file lives in tests/app/ of the source tree.
    QDir here = QFileInfo(QStringLiteral(__FILE__)).dir();
    // Two steps up from tests/app. If __FILE__ is a relative path, absolutePath() resolves it
    // against the working directory.
    here.cd(QStringLiteral("../.."));
    return here.absolutePath();
}

TEST(Look, FiguresFontHasEqualDigitAdvances)
{
    for (int size : {9, 11, 14, 30}) {
        for (Style::Weight weight : {Style::Weight::regular, Style::Weight::semibold}) {
            const QFontMetricsF m(Style::figures(size, weight));
            // Zero is the reference width; a number can change its digits without shifting only if
            // 1 to 9 advance exactly as far.
            const qreal zero = m.horizontalAdvance(QLatin1Char('0'));
            for (char d = '1'; d <= '9'; ++d)
                EXPECT_DOUBLE_EQ(m.horizontalAdvance(QLatin1Char(d)), zero) << "digit " << d << " at " << size;
        }
    }
    // QFontInfo reports the font Qt matched, not the one asked for, so a fallback font that
    // happens to have even digits still fails.
    EXPECT_EQ(QFontInfo(Style::figures(11)).family(), Style::figuresFamily());
}

TEST(Look, UiFontsAreThePackagedOnesAtPixelSizes)
{
    const QFont ui = Style::font(13, Style::Weight::semibold);
    EXPECT_EQ(QFontInfo(ui).family(), Style::uiFamily());
    // pixelSize() is -1 for a font set in points, so this also holds the unit.
    EXPECT_EQ(ui.pixelSize(), 13);
    EXPECT_EQ(ui.weight(), QFont::DemiBold);
    EXPECT_EQ(QFontInfo(Style::font(9, Style::Weight::semibold, Style::Design::monospaced)).family(), Style::monospacedFamily());
    EXPECT_TRUE(QFontInfo(Style::font(9, Style::Weight::regular, Style::Design::monospaced)).fixedPitch());
}

TEST(Look, EveryTableSymbolRendersAndTints)
{
    // Red full, green zero and blue in between: three different channels, so swapped channels or
    // an untinted symbol show up.
    const QColor tint(255, 0, 128);
    for (const QString &name : Symbols::names()) {
        QSvgRenderer renderer(Symbols::resourcePath(name));
        EXPECT_TRUE(renderer.isValid()) << qPrintable(name);
        const QImage image = Symbols::pixmap(name, 32, tint).toImage();
        bool inked = false;
        // A blank image would leave this true, which is why inked is tracked beside it.
        bool onlyTint = true;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Only fully opaque pixels are compared, because the colour of a half-transparent
                // edge pixel can be rounded when alpha is divided back out.
                if (c.alpha() == 255) {
                    inked = true;
                    onlyTint = onlyTint && c.red() == 255 && c.green() == 0 && c.blue() == 128;
                }
            }
        EXPECT_TRUE(inked) << qPrintable(name);
        EXPECT_TRUE(onlyTint) << qPrintable(name);
    }
    EXPECT_FALSE(Symbols::exists(QStringLiteral("no.such.symbol")));
    // An unknown name still gives a pixmap of the asked size, transparent at its centre, so
    // callers keep their layout.
    const QImage unknown = Symbols::pixmap(QStringLiteral("no.such.symbol"), 16, tint).toImage();
    EXPECT_EQ(unknown.size(), QSize(16, 16));
    EXPECT_EQ(unknown.pixelColor(8, 8).alpha(), 0);
}

// Every symbol name written in the app's code is one the table knows.
TEST(Look, EverySymbolUsedInTheCodeResolves)
{
    const QDir app(sourceDir() + QStringLiteral("/Vellumo"));
    ASSERT_TRUE(app.exists()) << qPrintable(app.path());
    // In both patterns the name is capture group 1, and \s also spans line breaks, so a wrapped
    // call is found.
    const QRegularExpression marked(QStringLiteral(R"re(VELLUMO_SYMBOL\(\s*"([^"]*)"\s*\))re"));
    // Matches a literal with or without QStringLiteral around it:
    // Symbols::icon(QStringLiteral("trash") gives trash. A name held in a variable is not matched
    // here.
    const QRegularExpression direct(QStringLiteral(R"re(Symbols::(?:pixmap|icon|exists|resourcePath)\(\s*(?:QStringLiteral\(\s*)?"([^"]*)")re"));
    QSet<QString> used;
    QDirIterator it(app.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The table's own files are skipped, so a name written there does not count as a use.
        if (path.endsWith(QStringLiteral("/Symbols.h")) || path.endsWith(QStringLiteral("/Symbols.cpp")))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpression *re : {&marked, &direct}) {
            auto matches = re->globalMatch(text);
            while (matches.hasNext()) {
                const QString name = matches.next().captured(1);
                used.insert(name);
                EXPECT_TRUE(Symbols::exists(name)) << qPrintable(name) << " in " << qPrintable(path);
            }
        }
    }
    // The shell's own symbols are among them, so the scan itself works.
    for (const char *name : {"sparkles", "folder.badge.plus", "checkmark.shield", "trash", "bell", "leaf"})
        EXPECT_TRUE(used.contains(QString::fromLatin1(name))) << name;
}

TEST(Look, ElidedLinesKeepsAtMostTheLimit)
{
    const QFont font = Style::font(11);
    // Three unbroken runs of 60 letters and two spaces, 182 characters, far more than two lines of
    // 120 pixels hold.
    const QString longText = QString(60, QLatin1Char('a')) + QLatin1Char(' ') + QString(60, QLatin1Char('b')) +
                             QLatin1Char(' ') + QString(60, QLatin1Char('c'));
    const QString two = Style::elidedLines(longText, font, 120, 2);
    // One line break means two lines, and the ellipsis shows that the rest was cut. Text that fits
    // comes back unchanged, and a width of zero gives an empty string.
    EXPECT_EQ(two.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(two.endsWith(QChar(0x2026)));
    EXPECT_EQ(Style::elidedLines(QStringLiteral("short"), font, 300, 2), QStringLiteral("short"));
    EXPECT_TRUE(Style::elidedLines(QStringLiteral("x"), font, 0, 2).isEmpty());
}

TEST(Look, PlainLabelsNeverInterpretMarkup)
{
    // The label has no parent here, so the test deletes it.
    QLabel *label = Style::plainLabel(QStringLiteral("<b>file</b>.txt"), Style::font(13), Style::white(1));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    delete label;
    // Dark text on a light accent, white on a dark one.
    EXPECT_LT(Style::readableOn(QColor::fromRgbF(0.47f, 0.94f, 0.80f)).lightness(), 50);
    EXPECT_EQ(Style::readableOn(QColor(20, 20, 60)), Style::white(1.0));
}

} // namespace
