/*
 * Everything the panel shows or chooses is derived from the text of the path field, split into a
 * folder and the start of a name. An edit asks for a listing when the folder part changes, and
 * otherwise only filters the names already held. A finished listing replaces the held one and runs
 * the same filter. The confirm button is re-evaluated after each filtering and each selection
 * change, so a choice exists only while the held listing belongs to the folder in the field.
 */
#include "FolderPanel.h"

#include "Cancellation.h"
#include "DisplayText.h"
#include "FileSystem.h"
#include "Paths.h"
#include "Tasks.h"
#include "TextOrder.h"

#include <QAbstractListModel>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

// The names the list shows, each with the folder icon.
class FolderNames final : public QAbstractListModel
{
public:
    FolderNames(QIcon icon, QObject *parent) : QAbstractListModel(parent), m_icon(std::move(icon)) {}
    void setNames(QStringList names)
    {
        // The reset drops the view's selection along with the old rows, so a selected row number
        // never carries over to a different name.
        beginResetModel();
        m_names = std::move(names);
        endResetModel();
    }
    const QStringList &names() const { return m_names; }
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_names.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_names.size())
            return {};
        if (role == Qt::DisplayRole)
            return DisplayText::oneLine(m_names.at(index.row()));
        if (role == Qt::DecorationRole)
            return m_icon;
        return {};
    }

private:
    QIcon m_icon;
    QStringList m_names;
};

namespace {

struct DirCloser {
    // Owned through unique_ptr, the stream is closed on each way out of list(), including the
    // exception that a stop request raises.
    void operator()(DIR *dir) const { closedir(dir); }
};

QString joined(const QString &folder, const QString &name)
{
    // The root already ends in a slash: "/" and "usr" give "/usr", while "/data" and "usr" give
    // "/data/usr".
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

FolderPanel::Listing FolderPanel::list(const QString &folder, std::stop_token stop)
{
    Listing listing{folder, 0, {}};
    const QByteArray path = Paths::encoded(folder);
    const std::unique_ptr<DIR, DirCloser> dir(FileSystem::opendir(path));
    if (!dir) {
        // errno is read right after the failed open, before another call can overwrite it;
        // chosenFolder() later tells refused access from other errors by it.
        listing.error = errno;
        return listing;
    }
    int seen = 0;
    while (const dirent *entry = readdir(dir.get())) {
        // The low ten bits are zero at entries 1024, 2048 and so on, so a huge folder notices a
        // stop request without a check per entry.
        if ((++seen & 1023) == 0)
            throwIfStopped(stop);
        const char *name = entry->d_name;
        // Only "." and ".." are dropped here. Other dotted names stay in the listing, because
        // showMatches() decides whether hidden ones appear.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool folderEntry = entry->d_type == DT_DIR;
        // A link, or a file system that does not tell the type: what it names decides.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st{};
            // Flags of 0 make the call follow links, so a link to a folder counts as one. A broken
            // link fails the call and is left out.
            folderEntry = FileSystem::fstatat(dirfd(dir.get()), path, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (folderEntry)
            listing.names.append(Paths::decoded(name));
    }
    // A last check spares the sort when the result is no longer wanted.
    throwIfStopped(stop);
    std::sort(listing.names.begin(), listing.names.end(), TextOrder::localizedStandardLess);
    return listing;
}

FolderPanel::FolderPanel(const QString &acceptLabel, const QString &startFolder, QWidget *parent)
    : QDialog(parent), m_base(Paths::standardized(startFolder))
{
    setWindowTitle(QStringLiteral("Vellumo"));
    auto *layout = new QVBoxLayout(this);
    auto *pathRow = new QHBoxLayout;
    m_up = new QToolButton(this);
    m_up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    m_up->setAutoRaise(true);
    m_field = new QLineEdit(this);
    m_field->setClearButtonEnabled(false);
    pathRow->addWidget(m_up);
    pathRow->addWidget(m_field, 1);
    layout->addLayout(pathRow);

    m_names = new FolderNames(style()->standardIcon(QStyle::SP_DirIcon), this);
    m_list = new QListView(this);
    m_list->setModel(m_names);
    // Lets the view measure one row instead of each one, which matters for folders with very many
    // names.
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_list, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_accept = buttons->addButton(acceptLabel, QDialogButtonBox::AcceptRole);
    m_accept->setDefault(true);
    layout->addWidget(buttons);
    resize(640, 440);

    // The choice is tested again here, so the dialog ends as accepted only when chosenFolder() has
    // an answer at that moment.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (chosenFolder())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Up starts from the folder part alone, so a half-typed name is dropped: "/data/photos/su"
    // goes to "/data".
    connect(m_up, &QToolButton::clicked, this, [this] { showFolder(Paths::parent(typed().first)); });
    connect(m_field, &QLineEdit::textEdited, this, &FolderPanel::fieldEdited);
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        showFolder(joined(m_listing.folder, m_names->names().value(index.row())));
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FolderPanel::updateAccept);
    showFolder(m_base);
    m_field->setFocus();
}

FolderPanel::~FolderPanel() = default;

void FolderPanel::showFolder(const QString &folder)
{
    m_base = Paths::standardized(folder);
    // The trailing slash makes typed() return this folder with an empty name, so its whole content
    // is listed. The root is left as it is, since adding a slash would give "//".
    m_field->setText(folder == QLatin1String("/") ? folder : m_base + QLatin1Char('/'));
    // setText() does not emit textEdited, so the update is run by hand.
    fieldEdited();
}

std::pair<QString, QString> FolderPanel::typed() const
{
    QString text = m_field->text();
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    // Relative text hangs off the folder last shown: with "/data" as base, "pho" becomes
    // "/data/pho", and an empty field becomes "/data/", which names the base itself.
    if (!text.startsWith(QLatin1Char('/')))
        text = joined(m_base, text);
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    // The text is cut at its last slash: "/data/pho" gives "/data" and "pho". In "/usr" that slash
    // is the first character, so the left part would be empty and the root is put in its place.
    return {Paths::standardized(slash == 0 ? QStringLiteral("/") : text.left(slash)), text.mid(slash + 1)};
}

void FolderPanel::fieldEdited()
{
    const QString folder = typed().first;
    // Typing on within the last name keeps the folder part the same, so no new listing starts,
    // whether that folder is already held or still on its way.
    if (folder != m_listing.folder && folder != m_requested) {
        m_requested = folder;
        // The worker gets its own copy of the folder and calls a static function, so it uses no
        // member of the panel.
        m_task.start([folder](std::stop_token stop) { return list(folder, stop); },
                     [this](Listing listing) { listed(std::move(listing)); });
    }
    showMatches();
}

void FolderPanel::listed(Listing listing)
{
    m_requested.clear();
    // The old names may be many: let them go off this thread.
    Tasks::releaseLater(std::exchange(m_listing, std::move(listing)));
    showMatches();
}

void FolderPanel::showMatches()
{
    const auto [folder, name] = typed();
    QStringList shown;
    // While the held listing is for another folder the list stays empty, rather than offering
    // names that do not belong to the path.
    if (folder == m_listing.folder) {
        // With "Docs" and ".cache" listed, "do" shows Docs, "." shows .cache, and an empty name
        // shows Docs only.
        const bool hidden = name.startsWith(QLatin1Char('.'));
        for (const QString &candidate : std::as_const(m_listing.names))
            if ((hidden || !candidate.startsWith(QLatin1Char('.'))) && candidate.startsWith(name, Qt::CaseInsensitive))
                shown.append(candidate);
    }
    // Resetting the model would clear the selection, so an unchanged result leaves it alone.
    if (shown != m_names->names()) {
        QStringList old = m_names->names();
        m_names->setNames(std::move(shown));
        Tasks::releaseLater(std::move(old));
    }
    // Needed even though selection changes are connected: a model reset clears the selection
    // without emitting selectionChanged.
    updateAccept();
}

void FolderPanel::updateAccept() { m_accept->setEnabled(chosenFolder().has_value()); }

QStringList FolderPanel::shownNames() const { return m_names->names(); }

std::optional<QString> FolderPanel::chosenFolder() const
{
    const auto [folder, name] = typed();
    if (folder != m_listing.folder)
        return std::nullopt;
    // A selected row wins over whatever name is typed in the field.
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        return joined(folder, m_names->names().value(selected.first().row()));
    if (name.isEmpty())
        // A folder this account may not read may still be measured as far as it can be.
        return m_listing.error == 0 || m_listing.error == EACCES || m_listing.error == EPERM ? std::optional(folder)
                                                                                               : std::nullopt;
    // The match is exact, unlike the filter: "docs" shows Docs in the list but does not choose it
    // until the row is selected or the case is typed right.
    if (m_listing.names.contains(name))
        return joined(folder, name);
    return std::nullopt;
}
