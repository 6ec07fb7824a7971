#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// What a view hands to painting and to its labels, for checking that outside text is shown
// through the display rule, whatever kind of view shows it.
namespace DrawnText {

// The text painted when root and its visible children are rendered (labels, custom-painted
// widgets, item delegates).
struct Painted {
    // As the paint engine receives it: runs of one script and direction, in logical order.
    QStringList pieces;
    // The pieces on each baseline, left to right: what reads as one line on the screen.
    QStringList lines;
    // Whether a line holds every part, in this order, with at most one character between two.
    bool hasLine(const QStringList &parts) const;
};
Painted painted(QWidget *root);
// The texts root's widgets hold: label and button texts, combo box items, tooltips,
// accessible names, window titles.
QStringList held(QWidget *root);
// The texts in which a character acts on the layout (a control, a bidirectional control or
// mark, an unpaired isolate) instead of showing.
QStringList acting(const QStringList &texts);
// The same for painted pieces, where an isolate and its pop come in different pieces.
QStringList acting(const Painted &painted);
// Hostile names: each hides a control character or bidirectional control ("\u202E" reverses
// what follows, "\n" splits a line), with a Hebrew name and a Hebrew name with an override.
QStringList hostileNames();

} // namespace DrawnText
