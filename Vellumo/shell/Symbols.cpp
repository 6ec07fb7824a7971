/*
 * Maps design names to SVG resources and draws them in a single colour. A name goes through
 * table() to a resource path, renderer() turns the path into a parsed SVG, and paintSymbol() draws
 * and tints it. Both ways out end there: pixmap() draws at once into a bitmap, while icon() wraps
 * name and colour in an engine that draws when Qt asks for it. The name table and the renderer
 * cache are shared state, each filled on first use. A name without an entry or a file that does
 * not parse draws nothing.
 */
#include "Symbols.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <utility>

// The resources live in a static library: register them before the first lookup.
static void initSymbolResources() { Q_INIT_RESOURCE(symbols); }

namespace Symbols {

namespace {

// Several names may share one file, as "doc.text" and "text.magnifyingglass" do, but a name must
// be unique: in table() a later duplicate would replace the earlier one.
struct Entry {
    const char *name;
    const char *file; // bootstrap-icons file name without ".svg"
};

// The build reads this table (one entry per line) to copy exactly these SVGs into the app.
// clang-format off
const Entry kTable[] = {
    {"square.grid.2x2", "grid"},
    {"waveform.path.ecg", "activity"},
    {"app", "app"},
    {"app.badge", "app-indicator"},
    {"sparkles", "stars"},
    {"apple.intelligence", "magic"},
    {"folder", "folder"},
    {"folder.fill", "folder-fill"},
    {"folder.badge.plus", "folder-plus"},
    {"folder.badge.magnifyingglass", "folder2-open"},
    {"chart.bar.xaxis", "bar-chart-line"},
    {"magnifyingglass", "search"},
    {"text.magnifyingglass", "file-earmark-text"},
    {"gearshape", "gear"},
    {"gearshape.2", "gear-wide-connected"},
    {"bell", "bell"},
    {"exclamationmark.triangle", "exclamation-triangle"},
    {"exclamationmark.triangle.fill", "exclamation-triangle-fill"},
    {"exclamationmark.circle", "exclamation-circle"},
    {"trash", "trash3"},
    {"leaf", "tree"},
    {"cup.and.saucer.fill", "cup-hot-fill"},
    {"arrow.up.right", "arrow-up-right"},
    {"arrow.up.forward.square", "box-arrow-up-right"},
    {"bubble.left.and.text.bubble.right", "chat-left-text"},
    {"bubble.left.and.bubble.right", "chat-square-dots"},
    {"checkmark", "check-lg"},
    {"checkmark.circle.fill", "check-circle-fill"},
    {"checkmark.shield", "shield-check"},
    {"checkmark.shield.fill", "shield-fill-check"},
    {"lock.shield", "shield-lock"},
    {"xmark", "x-lg"},
    {"xmark.circle.fill", "x-circle-fill"},
    {"xmark.octagon.fill", "x-octagon-fill"},
    {"doc", "file-earmark"},
    {"doc.fill", "file-earmark-fill"},
    {"doc.text", "file-earmark-text"},
    {"doc.richtext", "file-earmark-richtext"},
    {"square.stack.3d.up", "stack"},
    {"film", "film"},
    {"photo", "image"},
    {"waveform", "soundwave"},
    {"desktopcomputer", "pc-display"},
    {"shippingbox", "box-seam"},
    {"shippingbox.and.arrow.backward", "box2"},
    {"archivebox", "archive"},
    {"hammer", "hammer"},
    {"iphone", "phone"},
    {"ipad.and.iphone", "tablet"},
    {"externaldrive.badge.timemachine", "clock-history"},
    {"externaldrive.badge.exclamationmark", "device-hdd"},
    {"internaldrive", "hdd"},
    {"cpu", "cpu"},
    {"memorychip", "memory"},
    {"list.bullet.rectangle", "card-list"},
    {"puzzlepiece.extension", "puzzle"},
    {"person.crop.circle.badge.questionmark", "person-circle"},
    {"arrow.clockwise", "arrow-clockwise"},
    {"arrow.down", "arrow-down"},
    {"arrow.up", "arrow-up"},
    {"arrow.left", "arrow-left"},
    {"arrow.up.arrow.down", "arrow-down-up"},
    {"arrow.uturn.backward", "arrow-return-left"},
    {"chevron.right", "chevron-right"},
    {"ellipsis.circle", "three-dots"},
    {"lightbulb", "lightbulb"},
    {"link", "link-45deg"},
    {"hourglass", "hourglass-split"},
    {"envelope", "envelope"},
    {"at", "at"},
    {"bug", "bug"},
    {"info.circle", "info-circle"},
};
// clang-format on

const QHash<QString, QString> &table()
{
    // Built on the first call. Paths are handed out only through this map, so the resources are
    // registered before a renderer tries to open one. "sparkles" becomes ":/symbols/stars.svg".
    static const QHash<QString, QString> map = [] {
        initSymbolResources();
        QHash<QString, QString> m;
        for (const Entry &e : kTable)
            m.insert(QString::fromLatin1(e.name), QStringLiteral(":/symbols/%1.svg").arg(QLatin1String(e.file)));
        return m;
    }();
    return map;
}

// Returns null for a file that does not parse. The failed renderer stays in the cache too, so a
// bad path is tried once and not again on each repaint.
QSvgRenderer *renderer(const QString &path)
{
    // Parsed once per file; drawing happens on the GUI thread only. Never destroyed, as the
    // renderers it holds: kept for the life of the process.
    static auto *cache = new QHash<QString, QSvgRenderer *>;
    auto it = cache->find(path);
    if (it == cache->end())
        it = cache->insert(path, new QSvgRenderer(path));
    return it.value()->isValid() ? it.value() : nullptr;
}

// Draws the symbol into an image of its own, tints it there and copies the result to the painter,
// so the tint cannot touch what the painter has already drawn.
void paintSymbol(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    const QString path = resourcePath(name);
    if (path.isEmpty())
        return;
    QSvgRenderer *svg = renderer(path);
    if (!svg)
        return;
    // Keep the SVG's aspect ratio inside the square.
    QSizeF size = svg->defaultSize();
    // An SVG without a usable size of its own takes the whole rect. Otherwise a 32 by 16 drawing
    // in an 18 by 18 rect becomes 18 by 9, centred with 4.5 free above and below.
    if (size.isEmpty())
        size = rect.size();
    size.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);

    // Sized in physical pixels to stay sharp: 18 by 18 at a ratio of 2 gives 36 by 36.
    QImage image(rect.size().toSize() * painter.device()->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is drawn elsewhere. It scales by hand
        // because the image still has a ratio of 1 here.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(painter.device()->devicePixelRatioF(), painter.device()->devicePixelRatioF());
        svg->render(&p, target.translated(-rect.topLeft()));
        // SourceIn keeps the fill only where the SVG left coverage, so the file's own colours
        // vanish and its shape and soft edges stay.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), rect.size()), color);
    }
    // Set only after painting: set earlier, it would add to the scale above and enlarge the symbol
    // twice.
    image.setDevicePixelRatio(painter.device()->devicePixelRatioF());
    painter.drawImage(rect.topLeft(), image);
}

class SymbolEngine final : public QIconEngine
{
public:
    SymbolEngine(QString name, QColor color) : m_name(std::move(name)), m_color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor c = m_color;
        // Dims relative to the icon's own alpha, so a half transparent colour ends at 0.175. The
        // other modes draw unchanged.
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.35f);
        paintSymbol(*painter, rect, m_name, c);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QIconEngine *clone() const override { return new SymbolEngine(m_name, m_color); }
    QString key() const override { return QStringLiteral("VellumoSymbol"); }

private:
    QString m_name;
    QColor m_color;
};

} // namespace

QStringList names()
{
    QStringList list;
    for (const Entry &e : kTable)
        list << QString::fromLatin1(e.name);
    return list;
}

bool exists(const QString &name) { return table().contains(name); }

QString resourcePath(const QString &name) { return table().value(name); }

QPixmap pixmap(const QString &name, int pixelSize, const QColor &color, qreal devicePixelRatio)
{
    // A zero or negative ratio counts as 1, so the bitmap never gets an empty or negative size
    // from it.
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QPixmap pm(QSize(pixelSize, pixelSize) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintSymbol(p, QRectF(0, 0, pixelSize, pixelSize), name, color);
    return pm;
}

// The QIcon takes ownership of the engine. The name is not checked here: an unknown one gives an
// icon that draws nothing.
QIcon icon(const QString &name, const QColor &color) { return QIcon(new SymbolEngine(name, color)); }

} // namespace Symbols
