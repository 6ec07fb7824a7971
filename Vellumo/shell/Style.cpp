/*
 * Supplies the app's fonts, colours, style-sheet text and label helpers, and installs a
 * Fusion-based widget style with its own focus ring. apply needs an existing QApplication and does
 * the global set-up: font files first, then the style and focus handling, then the palette and
 * default font. The remaining helpers build values on request, with the font functions sharing one
 * builder and the style sheets built from the colour functions. The widget style hides the focus
 * state from Fusion by passing it altered copies of the drawing options, and leaves the ring to
 * FocusRing.
 */
#include "Style.h"

#include "DisplayText.h"
#include "FocusRing.h"
#include "KeyboardFocus.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextLayout>

namespace Style {

namespace {

// Debian's fonts-inter and fonts-dejavu-core. Registered explicitly so the app does not
// depend on the font configuration of the session it runs in.
const char *const kFontFolders[] = {"/usr/share/fonts/opentype/inter", "/usr/share/fonts/truetype/dejavu"};

const QString kUiFamily = QStringLiteral("Inter");
// Inter's default digits are proportional; DejaVu Sans has ten equal digit advances.
const QString kFiguresFamily = QStringLiteral("DejaVu Sans");
const QString kMonoFamily = QStringLiteral("DejaVu Sans Mono");

QFont::Weight qtWeight(Weight weight)
{
    switch (weight) {
    case Weight::regular:
        return QFont::Normal;
    case Weight::medium:
        return QFont::Medium;
    case Weight::semibold:
        return QFont::DemiBold;
    case Weight::bold:
        return QFont::Bold;
    }
    return QFont::Normal;
}

QFont make(const QString &family, const QString &fallback, qreal pixelSize, Weight weight)
{
    QFont f(family);
    // The second family is used when the first is not installed or lacks a character.
    f.setFamilies({family, fallback});
    // Qt takes whole pixel sizes above zero, so the size is rounded and held to at least 1: 12.5
    // becomes 13, and 0.3 becomes 1 rather than 0.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(qtWeight(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void registerFonts()
{
    // Font registration is process-wide, so the flag keeps repeated calls from loading the same
    // files again.
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char *folder : kFontFolders) {
        QDir dir(QString::fromLatin1(folder));
        // Both patterns are tried in both folders, and the second also matches the DejaVu Sans
        // Mono files. A folder that does not exist gives an empty list, and text then depends on
        // the installed fonts and fallbacks.
        const QStringList files = dir.entryList({QStringLiteral("Inter-*.otf"), QStringLiteral("DejaVuSans*.ttf")}, QDir::Files);
        for (const QString &file : files)
            QFontDatabase::addApplicationFont(dir.filePath(file));
    }
}

} // namespace

QString uiFamily() { return kUiFamily; }
QString figuresFamily() { return kFiguresFamily; }
QString monospacedFamily() { return kMonoFamily; }

// Only the monospaced design changes the family; Design::rounded gets Inter too.
QFont font(qreal pixelSize, Weight weight, Design design)
{
    if (design == Design::monospaced)
        return make(kMonoFamily, QStringLiteral("monospace"), pixelSize, weight);
    return make(kUiFamily, QStringLiteral("sans-serif"), pixelSize, weight);
}

// Meant for values that change in place: equal digit widths keep the text from shifting. The
// monospace fallback preserves that property.
QFont figures(qreal pixelSize, Weight weight)
{
    return make(kFiguresFamily, QStringLiteral("monospace"), pixelSize, weight);
}

QColor white(qreal opacity)
{
    QColor c(Qt::white);
    // Out-of-range opacities are clamped, so 1.4 gives an opaque colour and -0.2 a fully
    // transparent one.
    c.setAlphaF(float(qBound(0.0, opacity, 1.0)));
    return c;
}

QColor black(qreal opacity)
{
    QColor c(Qt::black);
    c.setAlphaF(float(qBound(0.0, opacity, 1.0)));
    return c;
}

// Replaces the alpha instead of multiplying it: a colour already at 0.5 comes back at 0.35 when
// 0.35 is asked for. The colour is passed by value, so the caller's stays as it was.
QColor withOpacity(QColor c, qreal opacity)
{
    c.setAlphaF(float(qBound(0.0, opacity, 1.0)));
    return c;
}

QColor color(Color name)
{
    // The system's colours in their dark-appearance variants.
    switch (name) {
    // Several of these are translucent, so their final look depends on what lies beneath. An alpha
    // of 153 is 0.6 and one of 77 is about 0.3.
    case Color::primaryText:
        return white(1.0);
    case Color::secondaryText:
        return QColor(235, 235, 245, 153);
    case Color::tertiaryText:
        return QColor(235, 235, 245, 77);
    case Color::separator:
        return white(0.1);
    case Color::cardFill:
        return white(0.035);
    case Color::controlFill:
        return white(0.09);
    case Color::material:
        return QColor(38, 38, 44, 236);
    case Color::blue:
        return QColor(10, 132, 255);
    case Color::green:
        return QColor(48, 209, 88);
    case Color::orange:
        return QColor(255, 159, 10);
    case Color::red:
        return QColor(255, 69, 58);
    case Color::purple:
        return QColor(191, 90, 242);
    case Color::yellow:
        return QColor(255, 214, 10);
    case Color::cyan:
        return QColor(100, 210, 255);
    case Color::indigo:
        return QColor(94, 92, 230);
    case Color::pink:
        return QColor(255, 55, 95);
    case Color::mint:
        return QColor(102, 212, 207);
    case Color::teal:
        return QColor(64, 200, 224);
    case Color::gray:
        return QColor(152, 152, 157);
    }
    return white(1.0);
}

QColor readableOn(const QColor &background)
{
    const QColor c = background.toRgb();
    // A weighted brightness of the stored components, without gamma correction and without regard
    // to alpha. The default accent gives about 0.83 and gets dark text; Color::blue gives about
    // 0.45 and gets white.
    const double luminance = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
    return luminance > 0.55 ? black(0.88) : white(1.0);
}

QString css(const QColor &c)
{
    // The alpha is written as a fraction with three decimals, so white(0.09) becomes
    // "rgba(255,255,255,0.090)". This form of arg ignores the user's locale, so the decimal mark
    // is always a point.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Without this the label would guess the format, and a text that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

QString buttonSheet(bool prominent, const QColor &accent)
{
    if (prominent) {
        // The text colour is derived from the accent, so a light theme colour gets dark text. In
        // both sheets, rules of equal weight are settled by order, so pressed has to follow hover
        // to show while the pointer is over the button.
        const QColor text = readableOn(accent);
        return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 7px; padding: 6px 14px; }"
                              "QPushButton:hover { background: %3; }"
                              "QPushButton:pressed { background: %4; }"
                              "QPushButton:disabled { background: %5; color: %6; }")
            .arg(css(accent), css(text), css(accent.lighter(108)), css(accent.darker(112)),
                 css(withOpacity(accent, 0.35)), css(withOpacity(text, 0.5)));
    }
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 7px; padding: 6px 14px; }"
                          "QPushButton:hover { background: %4; }"
                          "QPushButton:pressed { background: %5; }"
                          "QPushButton:disabled { color: %6; background: %7; }")
        .arg(css(white(0.09)), css(white(0.92)), css(white(0.08)),
             css(white(0.13)), css(white(0.06)), css(white(0.35)),
             css(white(0.05)));
}

QString plainToolTip(const QString &text)
{
    // Empty text must stay empty: wrapped in a paragraph it would no longer count as having no
    // tooltip.
    if (text.isEmpty())
        return text;
    // The markup makes Qt treat the tooltip as rich text, which wraps long lines. Escaping comes
    // before the line breaks are inserted, or the <br> tags would be escaped as well; "a<b", a
    // newline and "c" end up as "a&lt;b<br>c".
    return QStringLiteral("<p style='white-space:pre-wrap'>")
        + DisplayText::drawableLines(text).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))
        + QStringLiteral("</p>");
}

void setTextColor(QWidget *widget, const QColor &color)
{
    // Labels, text fields and buttons read different roles, so all three are set. Starting from
    // the widget's own palette keeps its other colours.
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

namespace {

// Fusion with the app's one focus look in place of its faint focus rectangle.
class FocusStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (element != CE_PushButton || !button || !(option->state & State_HasFocus))
            return QProxyStyle::drawControl(element, option, painter, widget);
        // Fusion outlines a focused button in the highlight colour; the ring takes its place.
        QStyleOptionButton plain(*button);
        // The option belongs to the caller and is const, so the flag is cleared on a copy. With it
        // gone, the base style does not ask for a focus rectangle either, which would draw a
        // second ring.
        plain.state &= ~State_HasFocus;
        QProxyStyle::drawControl(element, &plain, painter, widget);
        // Focus gained with the mouse shows no ring; the original option still carries the flag
        // for this test.
        if (option->state & State_KeyboardFocusChange)
            FocusRing::paint(*painter, QRectF(option->rect), 6);
    }

    // Fields, pickers, spin boxes and sliders get the ring from FocusRing's painter: Fusion's own
    // highlight outline is left out.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        if (!(option->state & State_HasFocus))
            return QProxyStyle::drawComplexControl(control, option, painter, widget);
        // The concrete type has to be found before copying, because a copy made as the base type
        // would lose the fields the control is drawn from. Types not listed here are drawn with
        // their focus state unchanged.
        if (const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option))
            return drawUnfocused(control, *combo, painter, widget);
        if (const auto *spin = qstyleoption_cast<const QStyleOptionSpinBox *>(option))
            return drawUnfocused(control, *spin, painter, widget);
        if (const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option))
            return drawUnfocused(control, *slider, painter, widget);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_FrameLineEdit || element == PE_PanelLineEdit) {
            if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option); frame && (option->state & State_HasFocus)) {
                QStyleOptionFrame plain(*frame);
                plain.state &= ~State_HasFocus;
                return QProxyStyle::drawPrimitive(element, &plain, painter, widget);
            }
        }
        if (element != PE_FrameFocusRect)
            return QProxyStyle::drawPrimitive(element, option, painter, widget);
        // Keyboard focus only, as Fusion does; a push button is ringed whole, not its label.
        if (!(option->state & State_KeyboardFocusChange))
            return;
        // Other widgets get the ring 2 outside the given rectangle: one at (10, 10) measuring 80
        // by 20 is ringed at (8, 8) with 84 by 24.
        if (qobject_cast<const QPushButton *>(widget))
            FocusRing::paint(*painter, QRectF(widget->rect()), 7);
        else
            FocusRing::paint(*painter, QRectF(option->rect).adjusted(-2, -2, 2, 2), 6);
    }

private:
    // A template, so that the copy keeps the full option type. The call names QProxyStyle
    // explicitly; going through this class's override would run the focus checks again.
    template <typename Option>
    void drawUnfocused(ComplexControl control, const Option &option, QPainter *painter, const QWidget *widget) const
    {
        Option plain(option);
        plain.state &= ~State_HasFocus;
        QProxyStyle::drawComplexControl(control, &plain, painter, widget);
    }
};

} // namespace

void apply(QApplication &app)
{
    registerFonts();
    // The application takes ownership of the proxy style, and the proxy takes ownership of the
    // Fusion style inside it.
    QApplication::setStyle(new FocusStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    FocusRing::installPainter(&app);
    // The pointer becomes null when the object is destroyed. A repeated call therefore adds no
    // second handler, while a call after its destruction makes a new one.
    static QPointer<KeyboardFocus> keyboardFocus;
    if (!keyboardFocus)
        keyboardFocus = new KeyboardFocus(&app);

    QPalette p;
    const QColor window(0x1c, 0x1c, 0x21);
    const QColor base(0x24, 0x24, 0x2a);
    const QColor button(0x2e, 0x2e, 0x35);
    const QColor text(0xf2, 0xf2, 0xf5);
    const QColor disabledText(0x74, 0x74, 0x7c);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x29, 0x29, 0x30));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, color(Color::red));
    p.setColor(QPalette::ToolTipBase, QColor(0x2c, 0x2c, 0x33));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, color(Color::blue));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, color(Color::blue));
    p.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    p.setColor(QPalette::Light, QColor(0x48, 0x48, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x3a, 0x3a, 0x42));
    p.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x30));
    p.setColor(QPalette::Dark, QColor(0x14, 0x14, 0x18));
    p.setColor(QPalette::Shadow, Qt::black);
    // Setting a role without a group covers the disabled state too, so the dimmer text has to be
    // set after the general colours.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    app.setPalette(p);
    app.setFont(font(13));
}

} // namespace Style

namespace Style {

QString elidedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    if (width <= 0 || maxLines <= 0)
        return QString();
    QString flat = text;
    // QTextLayout breaks lines at the separator character, not at a newline. One character
    // replaces one, so positions in the layout still match positions in the string.
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    // A word wider than the line, such as a long path, is broken inside instead of running past
    // the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    const QFontMetricsF metrics(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how many characters the line holds, so it must be set before the
        // line's length is read.
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text and is elided only if that does not
        // fit. With maxLines at 2, the first pass stores a wrapped line and the second takes the
        // rest.
        if (lines.size() == maxLines - 1) {
            const QString rest = flat.mid(line.textStart());
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // The final line can still hold separators from later paragraphs; they become spaces so that
    // the result has no more than maxLines lines.
    for (QString &l : lines)
        l.replace(QChar::LineSeparator, QLatin1Char(' '));
    return lines.join(QLatin1Char('\n'));
}

} // namespace Style
