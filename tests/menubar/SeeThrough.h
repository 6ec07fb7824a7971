// Where a window's own image lets what lies behind it show through.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QString>

namespace {

struct SeeThrough {
    int pixels = 0;
    QPoint first;
    QString describe() const
    {
        return QStringLiteral("%1 pixels not opaque, the first at %2,%3").arg(pixels).arg(first.x()).arg(first.y());
    }
};

// The pixels wholly inside a rectangle over the whole image with corners of `radius` (0: every
// pixel) whose alpha is below 255.
inline SeeThrough seeThroughInside(const QImage &picture, qreal radius)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(image.rect()), radius, radius);
    SeeThrough out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) < 255 && shape.contains(QRectF(x, y, 1, 1))) {
                if (out.pixels++ == 0)
                    out.first = QPoint(x, y);
            }
    return out;
}

} // namespace
