/*
 * Finds each brand image by trying a PNG before an SVG, then fills any gap so that callers get a
 * drawable image. The public accessors share one pair of images, built on the first call from the
 * compiled-in resources, and the window icon is scaled from that pair.
 */
#include "Brand.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Q_INIT_RESOURCE must be expanded outside any namespace, so this wrapper stays at file scope.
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
        // A PNG that exists but cannot be decoded falls through to the SVG.
        if (!image.isNull())
            return image;
    }
    const QString svg = dir.filePath(name + QStringLiteral(".svg"));
    if (QFileInfo::exists(svg)) {
        QSvgRenderer renderer(svg);
        if (renderer.isValid()) {
            QImage image(kSvgPixels, kSvgPixels, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds uninitialised pixels, so it is cleared before painting.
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

QList<int> windowIconSizes() { return {16, 24, 32, 48, 64, 128, 256}; }

const QIcon &windowIcon()
{
    // Never freed: a static one would free its pixmaps after the application object is gone.
    static const QIcon *const icon = [] {
        auto *sized = new QIcon;
        // The aspect ratio is kept: a 512 × 256 source at size 64 becomes 64 × 32. QPixmap needs
        // the application object, so the first call must come after it exists.
        for (int size : windowIconSizes())
            sized->addPixmap(QPixmap::fromImage(appIcon().scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        return sized;
    }();
    return *icon;
}

} // namespace Brand
