#include "RemovalReviewSheet.h"

#include "ByteCountFormatter.h"
#include "Model.h"
#include "RemovalButton.h"
#include "ReviewList.h"
#include "Style.h"
#include "Symbols.h"
#include "TrashChoice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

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
    layout->addWidget(text, 1);
    return row;
}

} // namespace

RemovalReviewSheet::RemovalReviewSheet(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("RemovalReviewSheet"));
    setFixedWidth(kWidth);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(20);

    m_title = Style::plainLabel(tr("Review before removing"), Style::font(23, Style::Weight::semibold),
                                Style::color(Style::Color::primaryText), this);
    stack->addWidget(symbolTitle(VELLUMO_SYMBOL("trash"), m_title, 22, Style::color(Style::Color::primaryText), this));

    m_summary = Style::plainLabel(QString(), Style::font(14), Style::color(Style::Color::primaryText), this);
    m_summary->setWordWrap(true);
    stack->addWidget(m_summary);

    auto *folders = Style::plainLabel(tr("Folders include all their contents. Quit affected apps first."), Style::font(12),
                                      Style::color(Style::Color::secondaryText), this);
    folders->setWordWrap(true);
    stack->addWidget(folders);

    m_applicationNote = Style::plainLabel(
        tr("Application data and extensions are not automatically junk. Removing settings, saved state, or extension files can reset preferences or break features."),
        Style::font(12), Style::color(Style::Color::orange), this);
    m_applicationNote->setWordWrap(true);
    stack->addWidget(m_applicationNote);

    m_rows = new ReviewItemsModel(this);
    m_list = new ReviewListView(this);
    m_delegate = new ReviewItemDelegate(*m_rows, m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_rows);
    m_list->setFixedHeight(kListHeight);
    stack->addWidget(m_list);

    m_trashChoice = new TrashChoice(TrashBinding::removalMovesToTrash(model), this);
    stack->addWidget(m_trashChoice);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.setShowReview(false); });
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    m_remove = new RemovalButton(model.removalMovesToTrash(), [this] { m_model.removePending(); }, this);
    buttons->addWidget(m_remove, 0, Qt::AlignVCenter);
    stack->addLayout(buttons);

    connect(&m_model, &AppModel::pendingChanged, this, &RemovalReviewSheet::schedule);
    connect(&m_model, &AppModel::pageChanged, this, &RemovalReviewSheet::schedule);
    // The choice changes every text that depends on it in the same update.
    connect(&m_model, &AppModel::removalMovesToTrashChanged, this, &RemovalReviewSheet::refresh);

    m_rows->setEntries(m_model.pending());
    refresh();
}

RemovalReviewSheet::~RemovalReviewSheet() = default;

QSize RemovalReviewSheet::sizeHint() const
{
    const int width = minimumWidth();
    return {width, layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height()};
}

qint64 RemovalReviewSheet::totalBytes(const QList<DiskEntry> &entries)
{
    qint64 total = 0;
    for (const DiskEntry &e : entries)
        total += e.bytes();
    return total;
}

QString RemovalReviewSheet::summaryText(bool toTrash, qsizetype count, qint64 bytes)
{
    const QString size = ByteCountFormatter::file(bytes);
    return toTrash ? tr("Move %1 item(s), totaling %2, to Trash?").arg(count).arg(size)
                   : tr("Permanently delete %1 item(s), totaling %2?").arg(count).arg(size);
}

QString RemovalReviewSheet::titleText() const { return m_title->text(); }
QString RemovalReviewSheet::summaryLine() const { return m_summary->text(); }
bool RemovalReviewSheet::applicationNoteShown() const { return !m_applicationNote->isHidden(); }

void RemovalReviewSheet::schedule()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, &RemovalReviewSheet::flush);
}

void RemovalReviewSheet::flush()
{
    if (!m_refreshPending)
        return;
    m_refreshPending = false;
    if (m_rows->entries() != m_model.pending() || m_rows->entries().size() != m_model.pending().size())
        m_rows->setEntries(m_model.pending());
    refresh();
}

void RemovalReviewSheet::refresh()
{
    const bool toTrash = m_model.removalMovesToTrash();
    const QList<DiskEntry> &pending = m_rows->entries();
    m_summary->setText(summaryText(toTrash, pending.size(), totalBytes(pending)));
    m_applicationNote->setVisible(m_model.page() == Page::applications);
    m_remove->setToTrash(toTrash);
}
