#pragma once

#include "Fixtures.h"

#include <QFile>
#include <QStringList>

// For its lifetime, a desktop with one installed application that takes links of the given
// schemes (none: nothing takes any scheme); the XDG data and config folders point at a fixture.
class SchemeHandlers
{
public:
    explicit SchemeHandlers(const QStringList &schemes)
    {
        m_tree.mkdir(QStringLiteral("config"));
        m_tree.mkdir(QStringLiteral("data/applications"));
        if (!schemes.isEmpty()) {
            QByteArray types;
            for (const QString &scheme : schemes)
                types += "x-scheme-handler/" + scheme.toUtf8() + ';';
            m_tree.file(QStringLiteral("data/applications/handler.desktop"),
                        "[Desktop Entry]\nType=Application\nName=Handler\nExec=handler %U\nMimeType=" + types + "\n");
        }
    }

private:
    FixtureTree m_tree;
    EnvironmentScope m_config{"XDG_CONFIG_HOME", QFile::encodeName(m_tree.path(QStringLiteral("config")))};
    EnvironmentScope m_configDirs{"XDG_CONFIG_DIRS", QFile::encodeName(m_tree.path(QStringLiteral("config")))};
    EnvironmentScope m_data{"XDG_DATA_HOME", QFile::encodeName(m_tree.path(QStringLiteral("data")))};
    EnvironmentScope m_dataDirs{"XDG_DATA_DIRS", QFile::encodeName(m_tree.path(QStringLiteral("data")))};
};
