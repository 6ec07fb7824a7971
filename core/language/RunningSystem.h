#pragma once

#include <QString>
#include <QStringList>

// How the local model's prompts name where the user's files are: the computer, and the system
// it runs by that system's own name. The designed prompts say "Mac" and "macOS"; this build
// says "computer" and the name the system gives itself in os-release ("Debian GNU/Linux").
// The prompts go to the model, not to the screen, so they are not translated: this is the one
// place their platform names come from.
struct RunningSystem {
    QString computer;
    QString system;

    bool operator==(const RunningSystem &) const = default;

    // From the first of files that exists (os-release's own rule: /etc/os-release, else
    // /usr/lib/os-release): its NAME, else "Linux" when that file is unreadable or names
    // nothing. Reads at most 64 KiB; a name keeps no control characters and at most 80 of its
    // characters.
    static RunningSystem fromOsRelease(const QStringList &files);
    // This computer's, read once per process.
    static const RunningSystem &current();
};
