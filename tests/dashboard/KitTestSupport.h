#pragma once

#include <QApplication>
#include <QImage>
#include <QWidget>

// The widget and its children painted on a transparent image, without the window background
// that grab() adds, so tests can tell what the widget itself draws.
inline QImage paintedImage(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline void processEvents()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}
