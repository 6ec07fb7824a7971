#include "Brand.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

static void initBrandResources() { Q_INIT_RESOURCE(brand); }

namespace Brand {

namespace {
constexpr int kSvgPixels = 512;
constexpr int kBlankSize = 64;
}

QImage load(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    const QString png = dir.filePath(name + QStringLiteral(".png"));
    if (QFileInfo::exists(png)) {
        QImage image(png);
        if (!image.isNull())
            return image;
    }
    const QString svg = dir.filePath(name + QStringLiteral(".svg"));
    if (QFileInfo::exists(svg)) {
        QSvgRenderer renderer(svg);
        if (renderer.isValid()) {
            QImage image(kSvgPixels, kSvgPixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
            return image;
        }
    }
    return {};
}

Images resolve(const QString &folder)
{
    Images images;
    images.appIcon = load(folder, QStringLiteral("VellumoIcon"));
    if (images.appIcon.isNull()) {
        images.appIcon = QImage(kBlankSize, kBlankSize, QImage::Format_ARGB32_Premultiplied);
        images.appIcon.fill(Qt::transparent);
    }
    images.logo = load(folder, QStringLiteral("VellumoLogo"));
    if (images.logo.isNull())
        images.logo = images.appIcon;
    return images;
}

namespace {
const Images &appImages()
{
    static const Images images = [] {
        initBrandResources();
        return resolve(QStringLiteral(":/brand"));
    }();
    return images;
}
} // namespace

const QImage &appIcon() { return appImages().appIcon; }
const QImage &logo() { return appImages().logo; }

} // namespace Brand
