/*
 * Builds the review sheet and keeps its widgets in step with the model and the safety check.
 * Changes to the pending items or the page are gathered by schedule into one flush, which copies
 * the items and their total into the sheet if they differ; changes to the Trash choice or to a
 * running removal call refresh directly. Verdicts and availability arrive through refreshSafety,
 * and streamed explanation text through explanationChanged. Those two paths also start and stop
 * the two timers that timerEvent tells apart, one asking for availability again and one turning
 * the spinner.
 */
#include "RemovalReviewSheet.h"

#include "ByteCountFormatter.h"
#include "DetailedExplanationView.h"
#include "SafetyViews.h"
#include "Spinner.h"
#include "UrlOpener.h"
#include "Model.h"
#include "RemovalButton.h"
#include "SafeFocus.h"
#include "ReviewList.h"
#include "Style.h"
#include "Symbols.h"
#include "TrashChoice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// A label with a symbol before it, in one colour.
QWidget *symbolTitle(const QString &symbol, QLabel *text, int symbolSize, const QColor &color, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *icon = new QLabel(row);
    icon->setPixmap(Symbols::pixmap(symbol, symbolSize, color, row->devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    // Adding the label to the row's layout makes the row its parent, whatever parent it came with.
    layout->addWidget(text, 1);
    return row;
}

} // namespace

RemovalReviewSheet::RemovalReviewSheet(AppModel &model, QWidget *parent)
    : RemovalReviewSheet(model, SafetyCheck::Environment::standard(model.environment().home), parent)
{
}

RemovalReviewSheet::RemovalReviewSheet(AppModel &model, SafetyCheck::Environment safety, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    // Created first because the safe-to-delete button and the connections below need it. As a
    // child of the sheet it is still alive in the destructor's body, which calls it.
    m_safety = new SafetyCheck(std::move(safety), this);
    setObjectName(QStringLiteral("RemovalReviewSheet"));
    setFixedWidth(kWidth);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(20);

    m_title = Style::plainLabel(tr("Review before removing"), Style::font(23, Style::Weight::semibold),
                                Style::color(Style::Color::primaryText), this);
    stack->addWidget(symbolTitle(VELLUMO_SYMBOL("trash"), m_title, 22, Style::color(Style::Color::primaryText), this));

    m_summary = Style::plainLabel(QString(), Style::font(14), Style::color(Style::Color::primaryText), this);
    // One short line: a verb, a count and a size.
    m_summary->setWordWrap(false);
    stack->addWidget(m_summary);

    auto *folders = Style::plainLabel(tr("Folders include all their contents. Quit affected apps first."), Style::font(12),
                                      Style::color(Style::Color::secondaryText), this);
    folders->setWordWrap(true);
    stack->addWidget(folders);

    // Whether this note shows is decided in refresh, from the model's page.
    m_applicationNote = Style::plainLabel(
        tr("Application data and extensions are not automatically junk. Removing settings, saved state, or extension files can reset preferences or break features."),
        Style::font(12), Style::color(Style::Color::orange), this);
    m_applicationNote->setWordWrap(true);
    stack->addWidget(m_applicationNote);

    // Shown once the check has run.
    m_safetySummary = new SafetySummary(this);
    m_safetySummary->hide();
    stack->addWidget(m_safetySummary);
    m_notice = new QWidget(this);
    auto *notice = new QHBoxLayout(m_notice);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->setSpacing(10);
    auto *noticeIcon = new QLabel(m_notice);
    noticeIcon->setPixmap(Symbols::pixmap(VELLUMO_SYMBOL("apple.intelligence"), 11, Style::color(Style::Color::secondaryText),
                                          devicePixelRatioF()));
    m_noticeText = Style::plainLabel(QString(), Style::font(11), Style::color(Style::Color::secondaryText), m_notice);
    m_noticeText->setWordWrap(true);
    m_noticeSettings = new QPushButton(tr("Open Settings"), m_notice);
    m_noticeSettings->setAutoDefault(false);
    m_noticeSettings->setFont(Style::font(11));
    connect(m_noticeSettings, &QPushButton::clicked, this, [] { UrlOpener::open(DetailedExplanations::settingsURL()); });
    m_noticeSettings->setHidden(!UrlOpener::canOpen(DetailedExplanations::settingsURL()));
    notice->addWidget(noticeIcon, 0, Qt::AlignTop);
    notice->addWidget(m_noticeText, 1, Qt::AlignTop);
    notice->addWidget(m_noticeSettings, 0, Qt::AlignTop);
    m_notice->hide();
    stack->addWidget(m_notice);

    m_rows = new ReviewItemsModel(this);
    m_list = new ReviewListView(this);
    m_delegate = new ReviewItemDelegate(*m_rows, m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_rows);
    // The list scrolls inside a fixed height, so the number of items does not change the height of
    // the sheet.
    m_list->setFixedHeight(kListHeight);
    stack->addWidget(m_list);

    m_trashChoice = new TrashChoice(TrashBinding::removalMovesToTrash(model), this);
    stack->addWidget(m_trashChoice);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    // While the items go, Cancel stops the run (a deletion between two files, a move to the
    // Trash once done); the model then closes the sheet and reports what went.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_model.removing())
            m_model.cancelRemoval();
        else
            m_model.setShowReview(false);
    });
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    // The paths are gathered when the button calls back, not now, so it gets the items the list
    // holds at that moment.
    m_safeButton = new SafeToDeleteButton(*m_safety, [this] {
        QStringList paths;
        for (const DiskEntry &e : m_rows->entries())
            paths.append(e.path());
        return paths;
    }, this);
    buttons->addWidget(m_safeButton, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    m_remove = new RemovalButton(model.removalMovesToTrash(), [this] { m_model.removePending(); }, this);
    buttons->addWidget(m_remove, 0, Qt::AlignVCenter);
    stack->addLayout(buttons);

    // Space and Return do nothing harmful on the list: it is where focus rests.
    auto *focus = new SafeFocus(this, m_list);
    focus->addDestructive(m_remove);
    focus->setCancel(m_cancel);

    // These two are coalesced: however many arrive before control returns to the event loop, the
    // sheet is brought up to date once.
    connect(&m_model, &AppModel::pendingChanged, this, &RemovalReviewSheet::schedule);
    connect(&m_model, &AppModel::pageChanged, this, &RemovalReviewSheet::schedule);
    // The choice changes every text that depends on it in the same update.
    connect(&m_model, &AppModel::removalMovesToTrashChanged, this, &RemovalReviewSheet::refresh);
    connect(&m_model, &AppModel::removingChanged, this, &RemovalReviewSheet::refresh);
    connect(&m_model, &AppModel::removalProgressChanged, this, &RemovalReviewSheet::refresh);
    connect(&m_model, &AppModel::stoppingRemovalChanged, this, &RemovalReviewSheet::refresh);

    connect(m_safety, &SafetyCheck::verdictsChanged, this, &RemovalReviewSheet::refreshSafety);
    connect(m_safety, &SafetyCheck::explainAvailabilityChanged, this, &RemovalReviewSheet::refreshSafety);
    connect(&m_safety->explanations(), &DetailedExplanations::stateChanged, this, &RemovalReviewSheet::explanationChanged);

    // The rows come first, since refresh builds the summary from them and from m_totalBytes. The
    // verdict summary and the notice stay hidden until the check signals.
    setRows();
    refresh();
}

void RemovalReviewSheet::setRows()
{
    // Items and total are taken together, so the count and the size in the summary describe the
    // same list.
    m_rows->setEntries(m_model.pending());
    m_totalBytes = m_model.pendingBytes();
}

RemovalReviewSheet::~RemovalReviewSheet()
{
    // Covers a sheet destroyed without a hide event, such as one that was never shown.
    m_safety->explanations().cancelAll();
}

void RemovalReviewSheet::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Back from the settings the notice points to: its reason may have passed.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_notice->isHidden())
        m_safety->recheckAvailability();
}

void RemovalReviewSheet::recheckWhileNoticeShows()
{
    // A model still loading becomes ready by itself: ask again now and then while the notice says so.
    const bool shown = !m_notice->isHidden();
    // The timer's id doubles as the running flag, with 0 for none. Calling this again while the
    // notice stays up therefore does not restart the ten-second wait.
    if (shown && !m_recheckTimer)
        m_recheckTimer = startTimer(kRecheckMs);
    else if (!shown && m_recheckTimer) {
        killTimer(m_recheckTimer);
        m_recheckTimer = 0;
    }
}

void RemovalReviewSheet::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // However the sheet went away, nothing keeps writing for it.
    m_safety->explanations().cancelAll();
}

// isHidden reads the notice's own flag, so the answer is right even before the sheet is on screen;
// isVisible would be false then.
QString RemovalReviewSheet::noticeText() const { return m_notice->isHidden() ? QString() : m_noticeText->text(); }
bool RemovalReviewSheet::explanationsShown() const { return m_explanationView != nullptr; }

void RemovalReviewSheet::refreshSafety()
{
    const auto &verdicts = m_safety->verdicts();
    const DetailedExplanations::Availability availability = m_safety->explainAvailability();
    // No verdicts means there is no result to show. The timer check follows the hiding, so that it
    // finds the notice gone and stops asking.
    if (!verdicts) {
        m_safetySummary->hide();
        m_notice->hide();
        recheckWhileNoticeShows();
        return;
    }
    // Wider, with a taller list, once verdicts are in (even none).
    setFixedWidth(kCheckedWidth);
    m_list->setFixedHeight(kCheckedListHeight);
    m_safetySummary->setLevel(SafeToDelete::overallLevel(verdicts->values()));
    m_safetySummary->show();
    // The notice needs both the notReady kind and a message; an available or unsupported model
    // leaves it hidden.
    const bool notReady = availability.kind == DetailedExplanations::Availability::Kind::notReady;
    m_noticeText->setText(availability.message);
    m_notice->setVisible(notReady && !availability.message.isEmpty());
    // Must follow setVisible, because it reads the notice's state to start or stop the timer.
    recheckWhileNoticeShows();
    // The view is made the first time the model is available and then kept, so later calls do not
    // build a second one. Its callback reads the Trash choice when asked, which lets its text
    // follow a later change.
    if (availability.kind == DetailedExplanations::Availability::Kind::available && !m_explanationView) {
        m_explanationView = new DetailedExplanationView(m_safety->explanations(), [this] { return m_model.removalMovesToTrash(); }, this);
        m_delegate->setExtra(m_explanationView);
    }
    m_rows->setVerdicts(*verdicts);
    // The width and list height may have changed above, so the parent has to ask for sizeHint
    // again.
    updateGeometry();
}

void RemovalReviewSheet::explanationChanged(const QString &key)
{
    // A streaming row may grow: the list places its rows again once per burst.
    m_rows->rowChanged(key);
    // One item still writing is enough to keep the spinner going: done, writing, failed gives
    // true, and the timer stops once the last writing state is gone.
    bool writing = false;
    for (const DetailedExplanations::State &state : m_safety->explanations().states())
        writing = writing || state.kind == DetailedExplanations::State::Kind::writing;
    if (writing && !m_spinnerTimer)
        m_spinnerTimer = startTimer(100);
    else if (!writing && m_spinnerTimer) {
        killTimer(m_spinnerTimer);
        m_spinnerTimer = 0;
    }
}

void RemovalReviewSheet::timerEvent(QTimerEvent *event)
{
    // A running timer's id is not 0, so a stopped timer, whose member is 0, cannot match here or
    // below.
    if (event->timerId() == m_recheckTimer) {
        m_safety->recheckAvailability();
        return;
    }
    if (event->timerId() != m_spinnerTimer)
        return QWidget::timerEvent(event);
    // Counts up to kFrames - 1 and wraps to 0, so the step stays a valid frame index.
    m_step = (m_step + 1) % Spinner::kFrames;
    if (m_explanationView)
        m_explanationView->setSpinnerStep(m_step);
    // Repaints without placing the rows again, which would be wasted work ten times a second.
    m_list->viewport()->update();
}

QSize RemovalReviewSheet::sizeHint() const
{
    // setFixedWidth sets the minimum too, so this is the width in force: 540 at first, 620 once
    // verdicts are in. The wrapped labels need their height worked out for that width.
    const int width = minimumWidth();
    return {width, layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height()};
}

QString RemovalReviewSheet::summaryText(bool toTrash, qsizetype count, qint64 bytes)
{
    const QString size = ByteCountFormatter::file(bytes);
    // Each arg call fills the lowest-numbered marker left, so the count has to come before the
    // size.
    return toTrash ? tr("Move %1 item(s), totaling %2, to Trash?").arg(count).arg(size)
                   : tr("Permanently delete %1 item(s), totaling %2?").arg(count).arg(size);
}

QString RemovalReviewSheet::progressText(bool toTrash, const AppModel::RemovalProgress &progress, bool stopping)
{
    // Stopping wins over the counts, which may still move until the run ends.
    if (stopping)
        return tr("Stopping…");
    const QLocale locale;
    const QString items = (toTrash ? tr("Moving to Trash… %1 of %2") : tr("Deleting… %1 of %2"))
                              .arg(locale.toString(progress.done), locale.toString(progress.total));
    // Inside one large folder the items' count stands still for long: the files deleted move.
    if (progress.files <= 0)
        return items;
    // The plural form takes an int, so a larger count is held at the limit instead of wrapping:
    // 3,000,000,000 files would show as 2,147,483,647.
    return items + QStringLiteral(" · ") + tr("%Ln files", nullptr, int(std::min<qint64>(progress.files, INT_MAX)));
}

QString RemovalReviewSheet::titleText() const { return m_title->text(); }
QString RemovalReviewSheet::summaryLine() const { return m_summary->text(); }
bool RemovalReviewSheet::applicationNoteShown() const { return !m_applicationNote->isHidden(); }

void RemovalReviewSheet::schedule()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // With the sheet as context object, the call is dropped if the sheet is destroyed first.
    QTimer::singleShot(0, this, &RemovalReviewSheet::flush);
}

void RemovalReviewSheet::flush()
{
    // A direct call to flush may have done the work already; the timer's call then finds the flag
    // clear and leaves.
    if (!m_refreshPending)
        return;
    // Cleared before the work, so a change signalled during it can schedule another flush.
    m_refreshPending = false;
    // A page change also leads here, so the rows are set again just when the items differ.
    if (m_rows->entries() != m_model.pending() || m_rows->entries().size() != m_model.pending().size())
        setRows();
    refresh();
}

void RemovalReviewSheet::refresh()
{
    const bool toTrash = m_model.removalMovesToTrash();
    // The count comes from the sheet's own rows, not from the model, to match the total stored
    // with them.
    const QList<DiskEntry> &pending = m_rows->entries();
    const bool removing = m_model.removing();
    m_summary->setText(removing ? progressText(toTrash, m_model.removalProgress(), m_model.stoppingRemoval())
                                : summaryText(toTrash, pending.size(), m_totalBytes));
    m_applicationNote->setVisible(m_model.page() == Page::applications);
    // Does nothing when the choice is unchanged, so frequent progress updates do not reset the
    // caption.
    m_remove->setToTrash(toTrash);
    // The run reads the choice once; neither it nor the button may change while it goes.
    m_remove->setEnabled(!removing);
    m_trashChoice->setEnabled(!removing);
    // "Getting it back" follows the choice without a new request.
    if (m_explanationView) {
        // The explanation's text may need a different height after the choice changes, so the rows
        // are placed again before the repaint.
        m_list->doItemsLayout();
        m_list->viewport()->update();
    }
}
