/*
 * Works out whether windows can show clear corners, and paints the rounded, opaque background that
 * depends on it. The answer of windowsBlend reaches prepareWindow as its default argument and is
 * kept as the window's translucent-background attribute. Painting reads that attribute instead of
 * asking the window system again, so a window keeps the shape it was prepared with.
 */
#include "Material.h"

#include "Style.h"
#include "XcbProperties.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>

namespace Material {

namespace {

// The X screen the app's display names (":0.1" is screen 1).
int xScreen()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    // Searched from the colon on, so dots in a host name do not count: "a.b:0" has no screen part
    // and gives 0, while ":0.1" gives 1.
    const qsizetype dot = display.indexOf('.', colon + 1);
    bool ok = false;
    const int screen = colon >= 0 && dot > colon ? display.mid(dot + 1).toInt(&ok) : 0;
    return ok ? screen : 0;
}

} // namespace

bool windowsBlend()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
    if (platform != QLatin1String("xcb"))
        return false;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    // A compositing manager owns this selection while it runs.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(xScreen());
    const xcb_atom_t atom = XcbProperties::atom(c, name.constData());
    if (atom == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    // The caller frees an xcb reply; free accepts the null of a failed request.
    std::free(reply);
    return owned;
}

void prepareWindow(QWidget *window, bool blend)
{
    if (blend)
        window->setAttribute(Qt::WA_TranslucentBackground);
}

QColor fill()
{
    QColor c = Style::color(Style::Color::material);
    c.setAlpha(255);
    return c;
}

void paint(QPainter &painter, const QWidget &widget, qreal radius)
{
    if (!widget.window()->testAttribute(Qt::WA_TranslucentBackground))
        radius = 0;
    const QRectF rect(widget.rect());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, fill());
    // The edge inside the fill, on the pixel grid, so it is one sharp line.
    QPainterPath edge;
    // The 1-wide pen is centred on its path: on a widget 100 wide the path runs from 0.5 to 99.5
    // and the line covers 0 to 100. The radius shrinks by the same half, so both curves share a
    // centre.
    const qreal inner = std::max<qreal>(0, radius - 0.5);
    edge.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
    painter.setPen(QPen(Style::white(0.08), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edge);
    painter.restore();
}

} // namespace Material
