#pragma once

class QWidget;

// Dialogs show outside text (names from property lists, paths, errors): every label in one is
// plain text, never rich text with links, and reads in the interface's direction. QMessageBox's informative and detailed texts use
// labels of their own that ignore setTextFormat, so a dialog is made plain once its texts are
// set (again after new labels appear).
namespace PlainTextLabels {

// Every QLabel inside root (root included) shows its text as plain text and opens no link, its
// paragraphs in the interface's direction (the labels' layout direction), whatever the
// direction of the names they quote.
void apply(QWidget *root);

} // namespace PlainTextLabels
