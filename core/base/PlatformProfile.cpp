#include "PlatformProfile.h"

#include "Paths.h"
#include "SettingsStore.h"

#include <QDir>
#include <QStandardPaths>

namespace {

const QStringList kHomeSuffixes = {
    QString(), "/Library", "/Library/Caches", "/Library/Logs", "/Library/Developer", "/Library/Developer/Xcode",
    "/Library/Developer/Xcode/DerivedData", "/Library/Developer/Xcode/Archives",
    "/Library/Developer/Xcode/iOS DeviceSupport", "/Library/Developer/CoreSimulator",
    "/Library/Developer/CoreSimulator/Caches", "/Library/Application Support",
    "/Library/Application Support/MobileSync", "/Library/Application Support/MobileSync/Backup",
    "/Library/Containers", "/Library/Group Containers", "/Library/Preferences", "/Library/Mobile Documents",
    "/Applications", "/.Trash", "/.cache", "/.npm", "/.gradle", "/.cargo", "/.pub-cache", "/Desktop",
    "/Documents", "/Downloads", "/Pictures", "/Music", "/Movies",
};

const QStringList kProtectedRoots = {
    "/", "/System", "/Library", "/Applications", "/Users", "/Volumes", "/private",
    "/usr", "/bin", "/sbin", "/dev", "/etc", "/var", "/tmp",
};

const QStringList kProtectedAreas = {
    "/System", "/Library", "/usr", "/bin", "/sbin", "/private", "/dev", "/etc", "/var",
};

const QStringList kMacSkippedRoots = {
    "/System/Volumes", "/Volumes", "/dev", "/net", "/home", "/Network", "/.vol",
};

const QStringList kMacNameSearchSkipped = {
    "/System", "/Volumes", "/dev", "/private/var/vm", "/cores",
};

const QStringList kMacNeverQuit = {
    "/System/Library/", "/System/iOSSupport/", "/usr/", "/sbin/", "/bin/", "/Library/Apple/",
};

// Folders (ending in "/") hold every program below them; any other entry is one program, known
// by its whole name wherever it lives (a build in /usr/local/bin, a copy in ~/.local/bin), so
// that a user's own Xephyr is not taken for X.
QStringList linuxNeverQuit()
{
    QStringList table = {
        "/System/Library/", "/System/iOSSupport/", "/sbin/", "/bin/", "/Library/Apple/",
        "/usr/lib/systemd/", "/lib/systemd/", "/usr/libexec/", "/usr/sbin/", "/usr/lib/xorg/",
    };
    // The display servers (virtual ones too: a remote or headless session runs on them),
    // session managers, window managers, desktop shells and panels, the message bus, the
    // keyring and the audio daemons. A nested Xephyr is the user's own. The running window
    // manager is also found by asking the display; this list holds where that finds none.
    for (const char *program :
         {"X", "Xorg", "Xwayland", "Xvfb", "Xvnc", "Xtigervnc", "Xvnc4", "Xtightvnc", "Xdummy", "xinit", "gnome-shell", "gnome-session", "gnome-session-binary",
          "gnome-keyring-daemon", "kwin_wayland", "kwin_x11", "plasmashell", "ksmserver", "startplasma-x11",
          "startplasma-wayland", "sway", "weston", "Hyprland", "i3", "openbox", "awesome", "cinnamon",
          "cinnamon-session", "marco", "mate-session", "mate-panel", "budgie-wm", "budgie-panel", "xfce4-session",
          "xfwm4", "xfce4-panel", "xfdesktop", "lxsession", "lxqt-session", "dbus-daemon", "dbus-broker",
          "dbus-broker-launch", "pipewire", "pipewire-pulse", "wireplumber", "pulseaudio", "jwm", "fluxbox",
          "startfluxbox", "icewm", "icewm-session", "xmonad", "dwm", "bspwm", "mutter", "metacity", "labwc",
          "wayfire", "river", "niri", "cage", "herbstluftwm", "spectrwm", "fvwm", "fvwm3", "wmaker",
          "enlightenment", "enlightenment_start", "blackbox", "pekwm", "twm", "ctwm", "evilwm", "compiz", "gala",
          "matchbox-window-manager"})
        table.append(QStringLiteral("/usr/bin/") + QLatin1String(program));
    // The desktop portal and its backends (by name: distributions install them in several folders).
    for (const char *portal : {"", "-gtk", "-gnome", "-kde", "-wlr", "-xapp", "-lxqt", "-hyprland"})
        table.append(QStringLiteral("/usr/lib/xdg-desktop-portal") + QLatin1String(portal));
    return table;
}


// Linux's counterparts of ~/Library and its settings folders: the user's settings, data, state,
// keys and keyrings live inside them.
const char *const kLinuxPrivateSuffixes[] = {"/.config", "/.local", "/.local/share", "/.local/state", "/.ssh", "/.gnupg"};

// An XDG base folder named by the environment; empty when unset or relative (XDG has a
// relative one ignored).
QString xdgHome(const char *variable)
{
    const QString value = qEnvironmentVariable(variable);
    return value.startsWith(QLatin1Char('/')) ? value : QString();
}

QStringList homeRelative(const QString &home, const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out.append(home + QLatin1Char('/') + n);
    return out;
}

} // namespace

PlatformProfile PlatformProfile::macOS(const QString &homePath)
{
    PlatformProfile p;
    p.kind = Kind::MacOS;
    p.home = Paths::standardized(homePath);
    p.trashFolder = p.home + QStringLiteral("/.Trash");
    p.trashFilesFolder = p.trashFolder;
    p.scanSkippedRoots = QSet<QString>(kMacSkippedRoots.begin(), kMacSkippedRoots.end());
    p.nameSearchSkippedRoots = QSet<QString>(kMacNameSearchSkipped.begin(), kMacNameSearchSkipped.end());
    p.homeProtectedSuffixes = kHomeSuffixes;
    p.protectedRoots = kProtectedRoots;
    p.protectedAreas = kProtectedAreas;
    p.protectedAreas.append(p.trashFolder);
    p.neverQuitPrefixes = kMacNeverQuit;
    p.applicationRoots = {QStringLiteral("/Applications"), p.home + QStringLiteral("/Applications")};
    p.userFolders = homeRelative(p.home, {"Desktop", "Documents", "Downloads", "Pictures", "Music", "Movies"});
    return p;
}

PlatformProfile PlatformProfile::linux(const QString &homePath, const QString &xdgDataHome,
                                       const QStringList &xdgUserFolders)
{
    PlatformProfile p = macOS(homePath);
    p.kind = Kind::Linux;
    const QString dataHome = xdgDataHome.isEmpty() ? p.home + QStringLiteral("/.local/share")
                                                   : Paths::standardized(xdgDataHome);
    p.trashFolder = dataHome + QStringLiteral("/Trash");
    p.trashFilesFolder = p.trashFolder + QStringLiteral("/files");

    // /home holds the users' files on Linux: a scan of "/" measures it.
    p.scanSkippedRoots.remove(QStringLiteral("/home"));
    for (const char *root : {"/proc", "/sys", "/run", "/dev", "/media", "/mnt"})
        p.scanSkippedRoots.insert(QLatin1String(root));
    // Kernel and runtime file systems, and mounted volumes, as /Volumes is on macOS.
    for (const char *root : {"/proc", "/sys", "/run", "/media", "/mnt"})
        p.nameSearchSkippedRoots.insert(QLatin1String(root));

    p.protectedRoots.append({"/proc", "/sys", "/boot", "/run", "/home", "/root", "/opt", "/srv", "/snap",
                             "/media", "/mnt", "/lib", "/lib32", "/lib64", "/libx32"});
    // The system's own places are protected with everything inside them, as /System and
    // /private are on macOS (/run holds the session's sockets, /boot the kernel). A home that
    // lies in one of them keeps the user's own files removable.
    for (const char *area : {"/proc", "/sys", "/boot", "/run", "/srv", "/snap", "/lib", "/lib32", "/lib64", "/libx32"}) {
        if (!Paths::isAtOrUnder(p.home, QLatin1String(area)))
            p.protectedAreas.append(QLatin1String(area));
    }
    for (const char *suffix : kLinuxPrivateSuffixes)
        p.homeProtectedSuffixes.append(QLatin1String(suffix));
    if (dataHome != p.home + QStringLiteral("/.local/share"))
        p.extraHomeProtected.append(dataHome);
    // The XDG Trash is protected wherever ~/.Trash is: exactly, and everything inside it.
    p.extraHomeProtected.append(p.trashFolder);
    p.protectedAreas.append(p.trashFolder);
    for (const QString &folder : xdgUserFolders) {
        const QString f = Paths::standardized(folder);
        if (!f.isEmpty() && f != p.home && !p.userFolders.contains(f)) {
            p.userFolders.append(f);
            p.extraHomeProtected.append(f);
        }
    }
    p.neverQuitPrefixes = linuxNeverQuit();
    p.resolveProtected();
    return p;
}

PlatformProfile PlatformProfile::current()
{
    QStringList userFolders;
    for (auto location : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                          QStandardPaths::DownloadLocation, QStandardPaths::PicturesLocation,
                          QStandardPaths::MusicLocation, QStandardPaths::MoviesLocation,
                          QStandardPaths::PublicShareLocation, QStandardPaths::TemplatesLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        if (!path.isEmpty())
            userFolders.append(path);
    }
    PlatformProfile p = linux(QDir::homePath(), xdgHome("XDG_DATA_HOME"), userFolders);
    // Removing the settings folder or the lock under the running app would let a second
    // instance start beside it.
    p.protectExactly({xdgHome("XDG_CONFIG_HOME"), xdgHome("XDG_STATE_HOME"),
                      Paths::parent(SettingsStore::defaultFilePath()), SettingsStore::instanceLockPath()});
    return p;
}

void PlatformProfile::protectExactly(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (!path.startsWith(QLatin1Char('/')))
            continue;
        const QString place = Paths::standardized(path);
        if (!extraHomeProtected.contains(place))
            extraHomeProtected.append(place);
    }
    resolveProtected();
}

void PlatformProfile::resolveProtected()
{
    linkedOrHoldingProtected.clear();
    const QStringList exact = protectedItself();
    QSet<QString> known(exact.begin(), exact.end());
    QStringList found;
    const auto add = [&](const QString &path) {
        if (!known.contains(path)) {
            known.insert(path);
            found.append(path);
        }
    };
    // A dotfile manager may link a protected folder elsewhere: what the link leads to is the
    // same folder.
    for (const QString &place : std::as_const(exact))
        add(Paths::resolvingSymlinks(place));
    // What holds the home is judged as any other folder is; below it (or away from it), a
    // folder that holds a protected place goes with it.
    const QString realHome = Paths::resolvingSymlinks(home);
    const auto holdsHome = [&](const QString &folder) {
        return Paths::isAtOrUnder(home, folder) || Paths::isAtOrUnder(realHome, folder);
    };
    QStringList held = exact + found + protectedAreas;
    for (const QString &area : protectedAreas)
        held.append(Paths::resolvingSymlinks(area));
    for (const QString &place : std::as_const(held)) {
        // "/" is protected itself, whatever the home.
        for (QString folder = Paths::parent(place); folder.size() > 1 && !holdsHome(folder); folder = Paths::parent(folder))
            add(folder);
    }
    linkedOrHoldingProtected = found;
}

QStringList PlatformProfile::protectedItself() const
{
    QStringList paths = extraHomeProtected + protectedRoots + linkedOrHoldingProtected;
    // A home of "/" must not turn "/Library" into "//Library".
    for (const QString &suffix : homeProtectedSuffixes)
        paths.append(home == QLatin1String("/") && !suffix.isEmpty() ? suffix : home + suffix);
    return paths;
}
