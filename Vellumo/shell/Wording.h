#pragma once

// The app's wording beyond its source texts, built into the app's resources:
// - the plural forms: the English forms of the counted texts ("1 item", "2 items"), which the
//   sources write once with a count (tr with %n); the app's own language, on every platform;
// - the Linux wording: a translation of the app's own language that names what this computer
//   has where the designed texts name a Mac's (the computer, the file manager, the file index,
//   the local model, the system). It replaces nothing else.
namespace Wording {

// Installs the plural forms on the application, once, for the rest of the process; true when
// they are installed afterwards. Needs a QCoreApplication.
bool installPluralForms();
// Installs the Linux wording on the application, once; true when it is installed afterwards.
// Needs a QCoreApplication.
bool install();
// Removes the Linux wording again, so the designed texts show (tests).
void remove();

} // namespace Wording
