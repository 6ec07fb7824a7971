/*
 * Fetches the update feed over the network, turns the reply into one Outcome and shows it in a
 * message box. A check runs from check() through the asynchronous reply to finish(), and
 * m_checking stays true for that span so that a second check cannot start. The daily check and the
 * user's take the same path; they differ in userInitiated, which decides whether an up-to-date or
 * failed result is shown. start() has to come first, because canCheckForUpdates() is false until
 * then.
 */
#include "FeedUpdateController.h"

#include "AppInfo.h"
#include "DisplayText.h"
#include "PlainTextLabels.h"
#include "SettingsStore.h"
#include "TelemetryModel.h"
#include "UrlOpener.h"
#include "WebRequest.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

FeedUpdateController::Options FeedUpdateController::Options::forApp(const QJsonObject &information)
{
    Options o;
    // A missing or non-text entry gives an empty URL, which is not valid, so o.feed stays unset
    // and canCheckForUpdates() stays false.
    const QUrl feed(information.value(Updater::feedEntry).toString(), QUrl::StrictMode);
    if (feed.isValid() && !feed.host().isEmpty() && ServiceAddress::isAllowed(feed))
        o.feed = feed;
    o.currentVersion = AppInfo::versionText(information);
    o.settings = &SettingsStore::standard();
    // The version is captured by copy because the function outlives the local o.
    o.present = [version = o.currentVersion](const Outcome &outcome) { UpdateDialog::present(outcome, version); };
    return o;
}

FeedUpdateController::FeedUpdateController(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    if (!m_options.clock)
        m_options.clock = &QDateTime::currentDateTimeUtc;
}

void FeedUpdateController::start()
{
    if (m_started)
        return;
    m_started = true;
    // m_started feeds canCheckForUpdates(), so an observer set by now has to hear that the answer
    // may have changed.
    if (m_observer)
        m_observer();
    if (!automaticallyChecks() || !m_options.feed)
        return;
    const std::optional<QDateTime> last = m_options.settings->dateValue(lastCheckKey);
    const QDateTime now = m_options.clock();
    // A stored date in the future, as after the clock was set back, counts as due; otherwise
    // secsTo() would be negative and hold checks off until the clock caught up. A check 23 h 59
    // min ago gives 86340 s, below 86400, so none runs.
    if (!last || *last > now || last->secsTo(now) >= 24 * 60 * 60)
        check(false);
}

bool FeedUpdateController::canCheckForUpdates() const
{
    return m_started && !m_checking && m_options.feed.has_value();
}

bool FeedUpdateController::automaticallyChecks() const
{
    return m_options.settings->boolValue(automaticKey).value_or(true);
}

void FeedUpdateController::setAutomaticallyChecks(bool on)
{
    m_options.settings->setBool(automaticKey, on);
}

void FeedUpdateController::check(bool userInitiated)
{
    if (!canCheckForUpdates())
        return;
    setChecking(true);
    // Stored before the reply arrives, so a failed check also uses up the day, and a check by the
    // user postpones the next automatic one.
    m_options.settings->setDate(lastCheckKey, m_options.clock());
    WebRequest::Options limits;
    limits.timeoutMs = m_options.timeoutMs;
    limits.maxBytes = UpdateFeed::maximumBytes;
    QNetworkRequest request(*m_options.feed);
    request.setRawHeader("Accept", "application/json");
    // The reply may arrive after the controller is gone; the QPointer is then null and the reply
    // is dropped.
    QPointer<FeedUpdateController> self(this);
    WebRequest::send(request, "GET", {}, limits, [self, userInitiated](const WebRequest::Reply &reply) {
        if (!self)
            return;
        Outcome outcome;
        outcome.userInitiated = userInitiated;
        // Outcome starts as failed, so the error branches set only the text. A transport error is
        // tested first, then the status, and the body is parsed only for a 200.
        if (reply.error) {
            outcome.error = *reply.error;
        } else if (reply.status != 200) {
            outcome.error = tr("The update server answered with status %1.").arg(reply.status);
        } else if (const std::optional<UpdateFeedEntry> entry = UpdateFeed::parse(reply.body)) {
            outcome.latest = *entry;
            // With 1.2.9 running, a feed version of 1.3.0 gives 1 and is newer. A running version
            // that is not dotted numbers compares as 0 and ends as up to date.
            outcome.kind = UpdateFeed::compareVersions(entry->version, self->m_options.currentVersion) > 0
                               ? Outcome::Kind::newer
                               : Outcome::Kind::upToDate;
        } else {
            outcome.error = tr("The update information could not be read.");
        }
        self->finish(std::move(outcome));
    });
}

void FeedUpdateController::finish(Outcome outcome)
{
    // Cleared before presenting, so a new check is already possible while the result is on screen.
    setChecking(false);
    if ((outcome.userInitiated || outcome.kind == Outcome::Kind::newer) && m_options.present)
        m_options.present(outcome);
}

void FeedUpdateController::setChecking(bool checking)
{
    m_checking = checking;
    if (m_observer)
        m_observer();
}

namespace UpdateDialog {

void present(const FeedUpdateController::Outcome &outcome, const QString &currentVersion)
{
    // show() returns at once, so the box has to live on the heap; having no parent, it is freed by
    // WA_DeleteOnClose.
    auto *box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QCoreApplication::translate("UpdateDialog", "Software Update"));
    using Kind = FeedUpdateController::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::newer: {
        box->setText(QCoreApplication::translate("UpdateDialog", "Vellumo %1 is available. You have %2.")
                         .arg(DisplayText::isolated(outcome.latest.version), currentVersion));
        box->setInformativeText(DisplayText::lines(outcome.latest.notes));
        QPushButton *open = box->addButton(QCoreApplication::translate("UpdateDialog", "Open Download Page"),
                                           QMessageBox::AcceptRole);
        box->addButton(QCoreApplication::translate("UpdateDialog", "Later"), QMessageBox::RejectRole);
        const QUrl page = outcome.latest.downloadPage;
        // The page is copied because outcome is only a reference and may be gone by the time the
        // button is clicked.
        QObject::connect(open, &QPushButton::clicked, box, [page] { UrlOpener::open(page); });
        break;
    }
    case Kind::upToDate:
        box->setText(QCoreApplication::translate("UpdateDialog", "Vellumo is up to date."));
        box->setInformativeText(
            QCoreApplication::translate("UpdateDialog", "Version %1 is the newest version available.").arg(currentVersion));
        box->addButton(QMessageBox::Ok);
        break;
    case Kind::failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(QCoreApplication::translate("UpdateDialog", "Couldn't check for updates."));
        box->setInformativeText(DisplayText::lines(outcome.error));
        box->addButton(QMessageBox::Ok);
        break;
    }
    // Feed text is shown as written, never as markup.
    PlainTextLabels::apply(box);
    box->show();
    box->raise();
}

} // namespace UpdateDialog
