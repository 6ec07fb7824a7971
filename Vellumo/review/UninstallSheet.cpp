#include "UninstallSheet.h"

#include "ByteCountFormatter.h"
#include "DisplayText.h"
#include "Model.h"
#include "PathElision.h"
#include "RemovalButton.h"
#include "RemovalReviewSheet.h"
#include "SafeFocus.h"
#include "ScrollColumn.h"
#include "Style.h"
#include "Symbols.h"
#include "TrashChoice.h"

#include <QCheckBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// One area: a rounded card of white at 0.03.
class AreaRow final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, Style::white(0.03));
    }
};

// A list of fixed height: its rows' wrapping must not change the sheet's height.
class FixedScrollArea final : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    bool hasHeightForWidth() const override { return false; }
};

} // namespace

UninstallSheet::UninstallSheet(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("UninstallSheet"));
    setFixedWidth(kWidth);
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(28, 28, 28, 28);
    m_stack->setSpacing(18);
    if (m_model.selectedApplication())
        build();

    connect(&m_model, &AppModel::uninstallSelectionChanged, this, &UninstallSheet::schedule);
    connect(&m_model, &AppModel::removalMovesToTrashChanged, this, &UninstallSheet::refresh);
    connect(&m_model, &AppModel::removingChanged, this, &UninstallSheet::refresh);
    connect(&m_model, &AppModel::removalProgressChanged, this, &UninstallSheet::refresh);
    connect(&m_model, &AppModel::stoppingRemovalChanged, this, &UninstallSheet::refresh);

    // The running watch: a first check at once, then one a second while the sheet exists.
    m_watch = new QTimer(this);
    m_watch->setInterval(1000);
    connect(m_watch, &QTimer::timeout, this, &UninstallSheet::checkRunning);
    m_watch->start();
    QTimer::singleShot(0, this, &UninstallSheet::checkRunning);
    refresh();
}

UninstallSheet::~UninstallSheet() = default;

QSize UninstallSheet::sizeHint() const
{
    const int width = minimumWidth();
    return {width, layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height()};
}

void UninstallSheet::build()
{
    const InstalledApplication application = *m_model.selectedApplication();

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *titleIcon = new QLabel(this);
    titleIcon->setPixmap(Symbols::pixmap(VELLUMO_SYMBOL("trash"), 22, Style::color(Style::Color::primaryText), devicePixelRatioF()));
    m_title = Style::plainLabel(tr("Uninstall %1").arg(DisplayText::isolated(application.name)), Style::font(23, Style::Weight::semibold),
                                Style::color(Style::Color::primaryText), this);
    titleRow->addWidget(titleIcon, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_title, 1);
    m_stack->addLayout(titleRow);

    auto *intro = Style::plainLabel(
        tr("Choose what to remove. Items matched only by name are not selected; check that they belong to %1 before including them.")
            .arg(DisplayText::isolated(application.name)),
        Style::font(12), Style::color(Style::Color::secondaryText), this);
    intro->setWordWrap(true);
    m_stack->addWidget(intro);

    // The running banner.
    m_banner = new QWidget(this);
    auto *banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(6);
    const QColor orange = Style::color(Style::Color::orange);
    auto *warnIcon = new QLabel(m_banner);
    warnIcon->setPixmap(Symbols::pixmap(VELLUMO_SYMBOL("exclamationmark.triangle"), 12, orange, devicePixelRatioF()));
    m_bannerText = Style::plainLabel(tr("%1 is running. Quit it before uninstalling.").arg(DisplayText::isolated(application.name)), Style::font(12),
                                     orange, m_banner);
    m_bannerText->setWordWrap(true);
    // "&" in a button's text would mark a shortcut.
    m_quit = new QPushButton(tr("Quit %1").arg(DisplayText::isolated(application.name)).replace(QLatin1Char('&'), QStringLiteral("&&")),
                             m_banner);
    m_quit->setAutoDefault(false);
    m_quit->setFont(Style::font(12));
    connect(m_quit, &QPushButton::clicked, this, [this] { m_model.quitSelectedApplication(); });
    banner->addWidget(warnIcon, 0, Qt::AlignVCenter);
    banner->addWidget(m_bannerText, 1, Qt::AlignVCenter);
    banner->addWidget(m_quit, 0, Qt::AlignVCenter);
    m_banner->hide();
    m_stack->addWidget(m_banner);

    // The areas.
    auto *scroll = new FixedScrollArea(this);
    m_areaList = scroll;
    scroll->setFixedHeight(kListHeight);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollColumn::keepFocusInView(scroll);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    m_areas = new QVBoxLayout(content);
    m_areas->setContentsMargins(0, 0, 0, 0);
    m_areas->setSpacing(6);
    for (const ApplicationArea &area : m_model.selectedApplicationAreas()) {
        const QString path = area.tree.path();
        const bool removable = m_model.mayUninstall(path);
        auto *row = new AreaRow(content);
        row->setToolTip(Style::plainToolTip(areaHelp(area.location.kind, removable)));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 10, 10, 10);
        line->setSpacing(10);
        auto *box = new QCheckBox(row);
        box->setAccessibleName(DisplayText::oneLine(area.location.title));
        box->setEnabled(removable);
        box->setChecked(m_model.uninstallSelection().contains(path));
        connect(box, &QCheckBox::toggled, this, [this, path](bool on) {
            QSet<QString> selection = m_model.uninstallSelection();
            if (on)
                selection.insert(path);
            else
                selection.remove(path);
            m_model.setUninstallSelection(selection);
        });
        m_boxes.append(box);
        m_boxPaths.append(path);
        line->addWidget(box, 0, Qt::AlignVCenter);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *titleLine = new QHBoxLayout;
        titleLine->setSpacing(6);
        titleLine->addWidget(Style::plainLabel(DisplayText::oneLine(area.location.title), Style::font(12, Style::Weight::medium),
                                               Style::color(Style::Color::primaryText), row),
                             0, Qt::AlignVCenter);
        if (area.location.inferred)
            titleLine->addWidget(Style::plainLabel(tr("NAME MATCH"), Style::font(8, Style::Weight::semibold, Style::Design::monospaced),
                                                   orange, row),
                                 0, Qt::AlignVCenter);
        titleLine->addStretch(1);
        texts->addLayout(titleLine);
        auto *pathLabel = new ElidedPathLabel(1, row);
        pathLabel->setFont(Style::font(10));
        pathLabel->setColor(Style::color(Style::Color::secondaryText));
        pathLabel->setText(path);
        // The row's help, not the path, is the row's tooltip.
        pathLabel->setToolTip(row->toolTip());
        texts->addWidget(pathLabel);
        line->addLayout(texts, 1);
        line->addWidget(Style::plainLabel(ByteCountFormatter::file(area.tree.bytes()), Style::font(11, Style::Weight::regular, Style::Design::monospaced),
                                          Style::color(Style::Color::primaryText), row),
                        0, Qt::AlignVCenter);
        m_areas->addWidget(row);
    }
    m_areas->addStretch(1);
    scroll->setWidget(content);
    m_stack->addWidget(scroll);

    auto *undetected = Style::plainLabel(
        tr("Group containers, custom data folders, and system-wide files installed by a .pkg are not detected. Unloaded launch agents stop after you log out."),
        Style::font(11), Style::color(Style::Color::secondaryText), this);
    undetected->setWordWrap(true);
    m_stack->addWidget(undetected);

    m_trashChoice = new TrashChoice(TrashBinding::removalMovesToTrash(m_model), this);
    m_stack->addWidget(m_trashChoice);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    // While the areas go, Cancel stops the run (a deletion between two files, a move to the
    // Trash once done); the model then closes the sheet and reports what went.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_model.removing())
            m_model.cancelRemoval();
        else
            m_model.setShowUninstall(false);
    });
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    m_count = Style::plainLabel(QString(), Style::font(12), Style::color(Style::Color::secondaryText), this);
    buttons->addWidget(m_count, 0, Qt::AlignVCenter);
    m_remove = new RemovalButton(m_model.removalMovesToTrash(), [this] { m_model.uninstallSelectedApplication(); }, this);
    buttons->addWidget(m_remove, 0, Qt::AlignVCenter);
    m_stack->addLayout(buttons);

    auto *focus = new SafeFocus(this, m_cancel);
    focus->addDestructive(m_remove);
    focus->addDestructive(m_quit);
    focus->setCancel(m_cancel);
}

QString UninstallSheet::areaHelp(ApplicationDataKind kind, bool removable)
{
    if (!removable)
        return tr("Protected location");
    switch (kind) {
    case ApplicationDataKind::bundle:
        return tr("Installed application files are read-only here. Removing internal files can break the app.");
    case ApplicationDataKind::extensions:
        return tr("Installed extensions are not junk. Uninstall unused extensions in the app when possible; removing their files can break them.");
    case ApplicationDataKind::cache:
        return tr("Generated cache files may be recreated. Quit the app before removing selected items.");
    case ApplicationDataKind::logs:
        return tr("Diagnostic history. Keep logs you need for troubleshooting.");
    case ApplicationDataKind::support:
        return tr("May include personal data, downloads, databases, and extension state. Inspect contents before choosing individual items.");
    case ApplicationDataKind::settings:
        break;
    }
    return tr("Contains settings or saved state. Removing items may reset preferences or lose work.");
}

QString UninstallSheet::countLine(qsizetype count, qint64 bytes)
{
    return tr("%1 item(s) · %2").arg(count).arg(ByteCountFormatter::file(bytes));
}

QString UninstallSheet::titleText() const { return m_title ? m_title->text() : QString(); }
bool UninstallSheet::bannerShown() const { return m_banner && !m_banner->isHidden(); }
QString UninstallSheet::countText() const { return m_count ? m_count->text() : QString(); }

void UninstallSheet::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    refresh();
}

void UninstallSheet::stopWatching()
{
    m_watch->stop();
    m_watching = false;
}

void UninstallSheet::checkRunning()
{
    if (m_checking || !m_watching)
        return;
    const std::optional<InstalledApplication> application = m_model.selectedApplication();
    if (!application) {
        setRunning(false);
        return;
    }
    // The process table is read off the GUI thread; the answer comes back to this sheet if it
    // still exists.
    m_checking = true;
    const RemovalServices services = m_model.environment().removal;
    const InstalledApplication app = *application;
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        m_checking = false;
        if (m_watching)
            setRunning(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([services, app] { return AppModel::isApplicationRunning(app, services); }));
}

void UninstallSheet::schedule()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, &UninstallSheet::flush);
}

void UninstallSheet::flush()
{
    m_refreshPending = false;
    refresh();
}

void UninstallSheet::refresh()
{
    if (!m_remove)
        return;
    const QSet<QString> &selection = m_model.uninstallSelection();
    qsizetype count = 0;
    qint64 bytes = 0;
    for (const ApplicationArea &area : m_model.selectedApplicationAreas())
        if (selection.contains(area.tree.path())) {
            ++count;
            bytes += area.tree.bytes();
        }
    for (qsizetype i = 0; i < m_boxes.size(); ++i) {
        const QSignalBlocker block(m_boxes[i]);
        m_boxes[i]->setChecked(selection.contains(m_boxPaths[i]));
    }
    const bool toTrash = m_model.removalMovesToTrash();
    const bool removing = m_model.removing();
    m_count->setText(removing ? RemovalReviewSheet::progressText(toTrash, m_model.removalProgress(), m_model.stoppingRemoval())
                              : countLine(count, bytes));
    m_banner->setVisible(m_running);
    m_remove->setToTrash(toTrash);
    // The run reads the ticks and the choice once; nothing in the sheet changes while it goes.
    m_remove->setEnabled(count > 0 && !m_running && !removing);
    m_areaList->setEnabled(!removing);
    m_trashChoice->setEnabled(!removing);
    m_quit->setEnabled(!removing);
}
