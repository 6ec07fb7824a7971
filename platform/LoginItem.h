#pragma once

#include <QString>

#include <optional>

// Whether the application opens when the user logs in.
class LoginItemService
{
public:
    virtual ~LoginItemService() = default;
    virtual bool isEnabled() const = 0;
    // Registers (true) or unregisters (false) the application; false when the change failed.
    virtual bool setEnabled(bool enabled) = 0;
};

// The login item as an XDG autostart entry (vellumo.desktop in the autostart folder).
class XdgAutostartLoginItem final : public LoginItemService
{
public:
    // executable defaults to the running application's.
    explicit XdgAutostartLoginItem(const QString &autostartFolder = defaultFolder(), const QString &executable = QString());

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
    static QString defaultFolder();
    // The Exec value that starts exactly this executable: quoted and escaped for a desktop
    // entry; none for a path that is not absolute or holds control characters.
    static std::optional<QString> execValue(const QString &executable);

    QString entryPath() const { return m_entry; }
    // The entry exists and is neither hidden nor switched off.
    bool isEnabled() const override;
    bool setEnabled(bool enabled) override;

private:
    QString m_folder;
    QString m_entry;
    QString m_executable;
};
