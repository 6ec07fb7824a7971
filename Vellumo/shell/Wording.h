#pragma once

// The Linux wording: a translation of the app's own language that names what this computer
// has where the designed texts name a Mac's (the computer, the file manager, the file index,
// the local model, the system). It is built into the app's resources and replaces nothing else.
namespace Wording {

// Installs the catalogue on the application, once; true when it is installed afterwards.
// Needs a QCoreApplication.
bool install();
// Removes it again, so the designed texts show (tests).
void remove();

} // namespace Wording
