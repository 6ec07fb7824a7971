#pragma once

// The Linux wording in tests: the catalogue installed for a scope, every text a user can read
// on a widget tree, and the texts asked of the translators meanwhile (painted texts included).
#include <QList>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <atomic>
#include <mutex>

class QWidget;

namespace WordingCheck {

// Installs the Linux wording catalogue for its lifetime; the designed texts show again after.
class Catalogue
{
public:
    Catalogue();
    ~Catalogue();
    Catalogue(const Catalogue &) = delete;
    Catalogue &operator=(const Catalogue &) = delete;
    bool installed() const { return m_installed; }

private:
    bool m_installed = false;
};

// Installed last, so it is asked first: it records each request and answers nothing, so the
// request goes on to the catalogue.
class Requests final : public QTranslator
{
public:
    Requests();
    ~Requests() override;
    QString translate(const char *context, const char *source, const char *disambiguation, int n) const override;
    bool isEmpty() const override { return false; }
    // What each request recorded so far reads as now, with its source text.
    QList<std::pair<QString, QString>> texts() const;

private:
    struct Request {
        QByteArray context, source, disambiguation;
        int n;
    };
    mutable std::mutex m_mutex;
    mutable std::atomic<bool> m_paused{false};
    mutable QList<Request> m_requests;
};

// Every text a user can read on root and its children, shown or not: labels, buttons, titles,
// tooltips, accessible names, actions, combo items, tabs, placeholders and item views' rows.
QStringList widgetTexts(const QWidget *root);

// The texts that name something this computer does not have (a Mac, Finder, Spotlight,
// Apple Intelligence, macOS, System Settings, Full Disk Access), but for the few that only show
// where a Linux build never goes.
QStringList platformNames(const QStringList &texts);
// The same for recorded requests: the text as it reads now, checked unless its source is one
// of those exceptions.
QStringList platformNames(const QList<std::pair<QString, QString>> &requests);

} // namespace WordingCheck
