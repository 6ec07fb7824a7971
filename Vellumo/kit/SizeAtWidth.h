#pragma once

#include <QLayout>
#include <QSize>

// The size a widget of fixed width needs for its layout: that width and the height the rows
// take there, wrapped text counted (a plain size hint counts wrapped labels at another width
// and cuts them). For the sizeHint of fixed-width surfaces that take their content's height.
inline QSize sizeAtWidth(const QLayout *layout, int width)
{
    if (!layout)
        return {width, 0};
    return {width, layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height()};
}
