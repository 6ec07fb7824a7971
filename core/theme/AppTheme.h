#pragma once

#include <QHashFunctions>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>

// A colour theme: an accent colour and the two colours of the window's diagonal gradient,
// each an sRGB triple of fractions 0…1. The catalogue is fixed.
struct AppTheme {
    using RGB = std::array<double, 3>; // red, green, blue

    QString id; // stored in the settings; unique in the catalogue
    QString name;
    RGB accentRGB{};
    RGB topRGB{};
    RGB bottomRGB{};

    // The window background: from the bottom colour at the bottom-leading corner to the top
    // colour at the top-trailing corner. Points are in the unit square, y growing downwards.
    struct Gradient {
        RGB startColor{};
        RGB endColor{};
        QPointF startPoint;
        QPointF endPoint;
        bool operator==(const Gradient &) const = default;
    };

    RGB accent() const { return accentRGB; }
    RGB top() const { return topRGB; }
    RGB bottom() const { return bottomRGB; }
    Gradient background() const;

    static const QList<AppTheme> &all();
    static const AppTheme &defaultTheme();
    // The catalogue theme with exactly this id; the default theme for none or an unknown id.
    static AppTheme withID(const std::optional<QString> &id);

    bool operator==(const AppTheme &) const = default;
};

size_t qHash(const AppTheme &theme, size_t seed = 0);
