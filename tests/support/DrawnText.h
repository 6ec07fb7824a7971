#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// What a view hands to painting and to its labels, for checking that outside text is shown
// through the display rule, whatever kind of view shows it.
namespace DrawnText {

// Every piece of text painted when root and its visible children are rendered (labels,
// custom-painted widgets, item delegates), as the paint engine receives it.
QStringList painted(QWidget *root);
// The texts root's widgets hold: label and button texts, combo box items, tooltips,
// accessible names, window titles.
QStringList held(QWidget *root);
// The texts of either list in which a character acts on the layout (a control, a
// bidirectional control or mark, an unpaired isolate) instead of showing.
QStringList acting(const QStringList &texts);
// Hostile names: each hides a control character or bidirectional control ("\u202E" reverses
// what follows, "\n" splits a line), with a Hebrew name and a Hebrew name with an override.
QStringList hostileNames();

} // namespace DrawnText
