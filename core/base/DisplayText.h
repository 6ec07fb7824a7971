#pragma once

#include <QString>

// The one display rule for outside text: file and folder names, paths, application and
// process names, names from property lists, model output, errors that quote them. What the
// rule changes is only what is drawn; sorting, searching and every action use the real text.
//
// No character of outside text acts on the layout: C0 and C1 controls, DEL, the line and
// paragraph separators, the bidirectional embeddings, overrides, isolates and marks, and bytes
// that are not UTF-8 (see Paths::decoded) each show as U+FFFD. Every other character, right-to-
// left letters included, shows as itself, and each replaced character takes one UTF-16 unit,
// so offsets into the real text (search highlights) still hold.
namespace DisplayText {

// A name or path shown on one line by itself.
QString oneLine(const QString &text);
// A name placed in one of the app's sentences: oneLine between a first-strong isolate and a
// pop directional isolate, so that a right-to-left name reads correctly and never reorders
// the sentence around it.
QString isolated(const QString &text);
// Outside text on several lines: its own line breaks ("\n", "\r\n") kept as "\n", each line
// as oneLine.
QString lines(const QString &text);

// What the kit's views apply to any text they draw on one line, outside or composed by the
// app: as oneLine, except that the isolates isolated() placed (a first-strong isolate closed
// by a pop directional isolate, nothing nested) stay. Unchanged for text already shown
// through the rule.
QString drawable(const QString &text);
// The same for text on several lines: "\n" kept, each line drawable.
QString drawableLines(const QString &text);

} // namespace DisplayText
