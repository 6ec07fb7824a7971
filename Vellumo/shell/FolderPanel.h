#pragma once

#include "LatestTask.h"

#include <QDialog>
#include <QStringList>

#include <optional>
#include <stop_token>

class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;
class FolderNames;

// The panel that picks a folder: a path field, the subfolders of the folder it names (those
// starting with the name being typed; hidden ones only once a "." is typed), Up, Cancel and a
// confirm button named for the action. Folders are listed on a worker and only their names
// come back, so a folder of any size lists without stalling the window and the window's thread
// never touches a file. A link to a folder is listed as a folder and chosen as it is. Made for
// one question by ScanPanels, which deletes it afterwards.
class FolderPanel final : public QDialog
{
    Q_OBJECT
public:
    FolderPanel(const QString &acceptLabel, const QString &startFolder, QWidget *parent = nullptr);
    ~FolderPanel() override;

    // What the confirm button chooses: the selected subfolder, else the folder the field names
    // (its last name typed in full), once listed; none before that or for a folder not there.
    std::optional<QString> chosenFolder() const;
    // Lists folder and puts it in the field.
    void showFolder(const QString &folder);
    // Whether a listing has not come back yet (tests and benchmarks wait for it).
    bool listing() const { return m_task.running(); }

    QLineEdit *pathField() const { return m_field; }
    QListView *folderList() const { return m_list; }
    QPushButton *acceptButton() const { return m_accept; }
    // The names shown in the list, in order.
    QStringList shownNames() const;

    // One folder's listing: the names of its subfolders (and links to folders) in the file
    // manager's order; error is the errno of opening it, 0 when listed.
    struct Listing {
        QString folder;
        int error = 0;
        QStringList names;
    };
    static Listing list(const QString &folder, std::stop_token stop);

private:
    // The folder the field names and the name being typed in it.
    std::pair<QString, QString> typed() const;
    void fieldEdited();
    void listed(Listing listing);
    void showMatches();
    void updateAccept();

    QString m_base; // where a relative path starts: the folder last shown
    QLineEdit *m_field = nullptr;
    QToolButton *m_up = nullptr;
    QListView *m_list = nullptr;
    FolderNames *m_names = nullptr;
    QPushButton *m_accept = nullptr;
    Listing m_listing;
    QString m_requested;
    LatestTask<Listing> m_task{this};
};
