/*
 * Collects the text a widget tree paints or holds, and picks out the strings whose characters act
 * on the layout. painted() renders the tree to a device whose engine stores each text item with
 * its position, then groups the items into lines by baseline; held() reads the widgets' properties
 * without painting. The two acting() overloads share one character check with different settings,
 * because a painted piece may be only part of a text.
 */
#include "DrawnText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace DrawnText {

namespace {

// Records text items and draws nothing.
class TextEngine final : public QPaintEngine
{
public:
    // QPainter emulates what an engine does not claim to support; claiming everything keeps the
    // drawing calls coming here as they are.
    TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override
    {
        // Text positions arrive in the painter's coordinates, so the current transform has to be
        // kept for drawTextItem().
        if (state.state() & QPaintEngine::DirtyTransform)
            transform = state.transform();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        // Mapped to device coordinates: without that, texts of different child widgets could not
        // be compared by position.
        texts.append({transform.map(at), item.text()});
    }
    Type type() const override { return QPaintEngine::User; }
    QTransform transform;
    QList<std::pair<QPointF, QString>> texts;
};

class TextDevice final : public QPaintDevice
{
public:
    explicit TextDevice(QSize size) : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QList<std::pair<QPointF, QString>> texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Millimetres at 96 dpi: 960 pixels are 10 inches, or 254 mm. This has to agree with
            // the dpi values below.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    QSize m_size;
    // Mutable because paintEngine() is const but must hand out an engine that records.
    mutable TextEngine m_engine;
};

} // namespace

Painted painted(QWidget *root)
{
    // A widget of size 0 by 0 still gets a device of one pixel to render to.
    TextDevice device(root->size().expandedTo(QSize(1, 1)));
    root->render(&device);
    QList<std::pair<QPointF, QString>> texts = device.texts();
    Painted out;
    // Taken before the sort below, so pieces keep the order in which they were painted.
    for (const auto &[at, text] : std::as_const(texts))
        out.pieces << text;
    // Baselines are compared rounded, as in the grouping below: items at y 20.1 and 20.4 both
    // count as 20 and are ordered by x alone. Items at the same place keep their painting order.
    std::stable_sort(texts.begin(), texts.end(), [](const auto &a, const auto &b) {
        const int ya = qRound(a.first.y()), yb = qRound(b.first.y());
        return ya != yb ? ya < yb : a.first.x() < b.first.x();
    });
    // Empty at first, which differs from any number, so the first item starts a line and last()
    // never meets an empty list.
    std::optional<int> baseline;
    for (const auto &[at, text] : std::as_const(texts)) {
        if (baseline != qRound(at.y()))
            out.lines << QString();
        baseline = qRound(at.y());
        out.lines.last() += text;
    }
    return out;
}

bool Painted::hasLine(const QStringList &parts) const
{
    for (const QString &line : lines) {
        qsizetype from = 0;
        bool found = true;
        for (qsizetype i = 0; i < parts.size() && found; ++i) {
            const qsizetype at = line.indexOf(parts[i], from);
            // The first part may start anywhere; each later one at most one character after the
            // end of the part before. For "a" and "b", "a b" gives 2 - 1 = 1 and matches, while
            // "a" and "b" two spaces apart give 3 - 1 = 2 and do not.
            found = at >= 0 && (i == 0 || at - from <= 1);
            from = at + parts[i].size();
        }
        if (found)
            return true;
    }
    return false;
}

QStringList held(QWidget *root)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren() returns descendants only, so root is added by hand.
    widgets.prepend(root);
    QStringList out;
    for (QWidget *w : std::as_const(widgets)) {
        out << w->toolTip() << w->accessibleName() << w->windowTitle();
        if (auto *label = qobject_cast<QLabel *>(w))
            out << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            out << button->text();
        if (auto *combo = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                out << combo->itemText(i);
    }
    out.removeAll(QString());
    return out;
}

namespace {

// Written out here rather than taken from the rule, so that the check does not trust it.
bool acts(const QString &text, bool lineBreaks, bool isolatesInPairs)
{
    bool open = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // A proper surrogate pair is one character and is skipped whole; a lone half falls through
        // to the last test and counts as acting.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        if (u == '\n' && lineBreaks)
            continue;
        if (u == 0x2068 || u == 0x2069) {
            if (!isolatesInPairs)
                continue;
            // True for an opener while one is open, and for a closer while none is.
            if (open == (u == 0x2068))
                return true; // nested or unpaired
            open = !open;
            continue;
        }
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029 || (u >= 0x202a && u <= 0x202e)
            || u == 0x2066 || u == 0x2067 || u == 0x200e || u == 0x200f || u == 0x061c || QChar::isSurrogate(u))
            return true;
    }
    // An isolate still open at the end counts as acting; when pairs are not checked, open stays
    // false.
    return open;
}

} // namespace

QStringList acting(const QStringList &texts)
{
    QStringList out;
    for (const QString &text : texts)
        if (acts(text, true, true))
            out << text;
    return out;
}

QStringList acting(const Painted &painted)
{
    QStringList out;
    for (const QString &piece : painted.pieces)
        if (acts(piece, false, false))
            out << piece;
    return out;
}

QStringList hostileNames()
{
    // Not every name is reported by both overloads of acting(): the plain Hebrew one by neither,
    // and the one with a line break only when painted, since the overload for lists lets "\n"
    // pass.
    return {
        QStringLiteral("\u202Egnp.exe"), // shows as "exe.png" when it acts
        QStringLiteral("\u202Agpj\u202C.exe"),
        QStringLiteral("\u2067x\u2069.exe"),
        QStringLiteral("two\nlines"),
        QStringLiteral("tab\there"),
        QStringLiteral("c1\u0085\u009Bname"),
        QStringLiteral("עברית.pdf"),
        QStringLiteral("עברית\u202Efdp.exe"),
    };
}

} // namespace DrawnText
