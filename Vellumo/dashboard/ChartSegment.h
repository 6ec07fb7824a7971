#pragma once

#include <QColor>
#include <QString>
#include <QUuid>

// One slice of a chart: a name, a magnitude in the caller's unit (only its share of the
// chart's total matters), its colour (drawn unchanged) and a short formatted figure shown in
// legends and tips (may be empty). Every segment made gets a fresh random id, so segments
// rebuilt from new data never keep an old identity.
struct ChartSegment {
    ChartSegment(QString label, double value, QColor color, QString detail = QString())
        : id(QUuid::createUuid()), label(std::move(label)), value(value), color(std::move(color)), detail(std::move(detail))
    {
    }

    QUuid id;
    QString label;
    double value = 0;
    QColor color;
    QString detail;
};
