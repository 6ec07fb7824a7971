/*
 * Turns opening at login on and off by writing, reading and removing one autostart desktop entry
 * in a per-user folder. The constructor fixes the folder, the entry path and the executable;
 * setEnabled(true) passes the executable through execValue and writes the result as the Exec line.
 * No state is cached: isEnabled parses the file again on each call, so edits made by the desktop
 * or the user show up at once.
 */
#include "LoginItem.h"

#include "FileContents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

XdgAutostartLoginItem::XdgAutostartLoginItem(const QString &autostartFolder, const QString &executable)
    : m_folder(autostartFolder), m_entry(autostartFolder + QStringLiteral("/vellumo.desktop")),
      m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable)
{
}

QString XdgAutostartLoginItem::defaultFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable gives an empty string, which isn't absolute, so unset and relative values
    // both end at ~/.config.
    if (!QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

std::optional<QString> XdgAutostartLoginItem::execValue(const QString &executable)
{
    if (!executable.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // Inside double quotes, " ` $ and \ take a backslash; the value itself then doubles every
    // backslash, and % is doubled so no field code is expanded.
    QString out = QStringLiteral("\"");
    for (const QChar ch : executable) {
        // A line break in the path would end the Exec line and start a new key, so such a path is
        // refused rather than escaped.
        if (ch.category() == QChar::Other_Control)
            return std::nullopt;
        // The reader undoes two layers, first the value's, then the quotes'. A $ is written as
        // \\$, read as \$ and then as $; a single backslash needs four.
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$'))
            out += QStringLiteral("\\\\") + ch;
        else if (ch == QLatin1Char('\\'))
            out += QStringLiteral("\\\\\\\\");
        else if (ch == QLatin1Char('%'))
            out += QStringLiteral("%%");
        else
            out += ch;
    }
    out += QLatin1Char('"');
    return out;
}

bool XdgAutostartLoginItem::isEnabled() const
{
    // The app's own entry: anything but the user's own small regular file is no entry.
    const FileContents::Owned file = FileContents::readOwned(m_entry, 64 * 1024);
    if (file.state != FileContents::Owned::State::usable)
        return false;
    bool inMainGroup = false;
    for (const QByteArray &raw : file.contents.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Another group's header switches matching off, so a Hidden key in an action group
            // doesn't disable the entry.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    return true;
}

bool XdgAutostartLoginItem::setEnabled(bool enabled)
{
    // An entry that is already absent counts as success, so disabling twice is harmless.
    if (!enabled)
        return !QFile::exists(m_entry) || QFile::remove(m_entry);

    // The path is checked before the folder is made, so a refused executable leaves nothing on
    // disk.
    const auto exec = execValue(m_executable);
    if (!exec || !QDir().mkpath(m_folder))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Vellumo\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(*exec);
    // Replaced by rename: a link in the entry's place is never written through.
    return FileContents::writeOwned(m_entry, text.toUtf8());
}
