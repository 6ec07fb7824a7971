#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The two brand images. Each is loaded once, on first use, from the app's resources; a
// missing or unreadable image falls back instead of failing: the icon to a blank 64 × 64
// image, the logo to the icon.
namespace Brand {

struct Images {
    QImage appIcon;
    QImage logo;
};

// The image called name in folder (name.png, else name.svg rendered at 512 pixels);
// a null image when neither exists or can be read.
QImage load(const QString &folder, const QString &name);
// Both images from folder, with the fallbacks applied.
Images resolve(const QString &folder);

// The app's images (from the ":/brand" resource), cached for the process.
const QImage &appIcon();
const QImage &logo();
// The app icon at the sizes window managers and trays ask for (16 to 256 pixels), drawn once:
// every new window sends each of its sizes to the display server, so it carries no larger one.
const QIcon &windowIcon();
// Those sizes, smallest first.
QList<int> windowIconSizes();

} // namespace Brand
