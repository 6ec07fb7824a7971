#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <QLabel>

class QApplication;
class QWidget;

// The look of the whole app in one place: fonts by pixel size, the named colours and the
// dark Fusion palette. Sizes are device-independent pixels (the design's points).
namespace Style {

enum class Weight { regular, medium, semibold, bold };
enum class Design { standard, rounded, monospaced };

// Registers the UI fonts, sets Fusion, the dark palette and the default font.
void apply(QApplication &app);

// The UI font (Inter) at a pixel size. "rounded" has no font of its own here and uses the UI font.
QFont font(qreal pixelSize, Weight weight = Weight::regular, Design design = Design::standard);
// A font whose ten digits have equal advances, for figures that must keep their width.
QFont figures(qreal pixelSize, Weight weight = Weight::regular);

QString uiFamily();
QString figuresFamily();
QString monospacedFamily();

// The named colours of the design (dark appearance).
enum class Color {
    primaryText,
    secondaryText,
    tertiaryText,
    separator,
    cardFill,
    controlFill,
    material,
    blue,
    green,
    orange,
    red,
    purple,
    yellow,
    cyan,
    indigo,
    pink,
    mint,
    teal,
    gray,
};
QColor color(Color name);
// White at an opacity (0...1): the design's most common text and fill colour.
QColor white(qreal opacity);
QColor black(qreal opacity);
// The colour with another opacity.
QColor withOpacity(QColor c, qreal opacity);
// Black or white, whichever reads better on the given background.
QColor readableOn(const QColor &background);

// CSS rgba() text for a colour, for the few style sheets.
QString css(const QColor &c);

// A label that shows outside text as plain text, never as rich text.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
// The style sheet of a push button: the default look, or prominent (filled with accent).
QString buttonSheet(bool prominent, const QColor &accent);
// Tooltip text that shows outside text (paths, names) as plain text, never as rich text,
// through DisplayText::drawableLines: line breaks stay line breaks, so a name whose own line
// breaks must not act is passed through DisplayText::oneLine first.
QString plainToolTip(const QString &text);
// Sets a label's text colour without touching the rest of its palette.
void setTextColor(QWidget *widget, const QColor &color);

// The text laid out in at most maxLines lines of width pixels, the last one elided.
QString elidedLines(const QString &text, const QFont &font, int width, int maxLines);

} // namespace Style
