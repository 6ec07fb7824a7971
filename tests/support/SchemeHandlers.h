#pragma once

#include "Fixtures.h"

#include <QFile>
#include <QList>
#include <QStringList>

#include <utility>

// For its lifetime, a desktop whose XDG data and config folders are a fixture's: its installed
// applications are the desktop entries given (file name, then the lines after the fixed Type,
// Name and Exec), and the user's mimeapps.list is the one given, if any.
class FixtureDesktop
{
public:
    using Entries = QList<std::pair<QString, QByteArray>>;

    explicit FixtureDesktop(const Entries &entries = {}, const QByteArray &mimeapps = {})
    {
        m_tree.mkdir(QStringLiteral("config"));
        m_tree.mkdir(QStringLiteral("data/applications"));
        for (const auto &[name, lines] : entries)
            m_tree.file(QStringLiteral("data/applications/") + name,
                        "[Desktop Entry]\nType=Application\nName=Handler\nExec=handler %U\n" + lines);
        if (!mimeapps.isEmpty())
            m_tree.file(QStringLiteral("config/mimeapps.list"), mimeapps);
    }
    // Room for the test's own files.
    FixtureTree &tree() { return m_tree; }

private:
    FixtureTree m_tree;
    EnvironmentScope m_config{"XDG_CONFIG_HOME", QFile::encodeName(m_tree.path(QStringLiteral("config")))};
    EnvironmentScope m_configDirs{"XDG_CONFIG_DIRS", QFile::encodeName(m_tree.path(QStringLiteral("config")))};
    EnvironmentScope m_data{"XDG_DATA_HOME", QFile::encodeName(m_tree.path(QStringLiteral("data")))};
    EnvironmentScope m_dataDirs{"XDG_DATA_DIRS", QFile::encodeName(m_tree.path(QStringLiteral("data")))};
};

// A desktop with one installed application that takes links of the given schemes (none:
// nothing takes any scheme).
class SchemeHandlers : public FixtureDesktop
{
public:
    explicit SchemeHandlers(const QStringList &schemes) : FixtureDesktop(entries(schemes)) {}

private:
    static Entries entries(const QStringList &schemes)
    {
        if (schemes.isEmpty())
            return {};
        QByteArray types;
        for (const QString &scheme : schemes)
            types += "x-scheme-handler/" + scheme.toUtf8() + ';';
        return {{QStringLiteral("handler.desktop"), "MimeType=" + types + "\n"}};
    }
};
