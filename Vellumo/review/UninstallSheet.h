#pragma once

#include "ApplicationTypes.h"

#include <QPointer>
#include <QWidget>

class AppModel;
class QAbstractItemView;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;
class RemovalButton;
class TrashChoice;

// The uninstall sheet of the application selected when it opened: its areas to tick and
// untick (a list that draws only the rows shown, so thousands of areas open at once), a banner
// with "Quit" while the application runs (checked once a second, off the GUI thread), the
// Trash-or-delete choice, and the button that runs the model's uninstall. While that
// application's uninstall runs the sheet shows its progress and only "Cancel" acts, stopping
// it; the model closes the sheet when it ends. Another run (of another application, or a
// removal) is not this sheet's: it only keeps the button off. Otherwise "Cancel" only clears
// showUninstall. The main window makes a new one for each presentation and deletes it when the
// sheet closes.
class UninstallSheet final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kListHeight = 260;

    explicit UninstallSheet(AppModel &model, QWidget *parent = nullptr);
    ~UninstallSheet() override;
    // Its fixed width, and the height its wrapped texts need at that width.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The width is fixed, so the height is known: sizeHint says it.
    bool hasHeightForWidth() const override { return false; }

    // The hover help of an area row.
    static QString areaHelp(ApplicationDataKind kind, bool removable);
    // "3 item(s) · 1.2 GB"
    static QString countLine(qsizetype count, qint64 bytes);

    bool running() const { return m_running; }
    // Sets running (the watch does this; tests may too).
    void setRunning(bool running);
    // Stops the running watch (snapshots that show a fixed state).
    void stopWatching();

    // ---- parts, for tests and snapshots ----
    QString titleText() const;
    bool bannerShown() const;
    QPushButton *quitButton() const { return m_quit; }
    // The area rows, in order (the bundle first): the list, and each row's title, tick,
    // whether it may be ticked now, and help.
    QAbstractItemView *areaList() const { return m_areaView; }
    int areaCount() const;
    QString areaTitle(int row) const;
    bool areaTicked(int row) const;
    bool areaEnabled(int row) const;
    QString areaToolTip(int row) const;
    QString countText() const;
    RemovalButton *removalButton() const { return m_remove; }
    QPushButton *cancelButton() const { return m_cancel; }
    TrashChoice *trashChoice() const { return m_trashChoice; }
    // Applies a pending coalesced refresh now.
    void flush();

private:
    void build();
    void schedule();
    void refresh();
    void checkRunning();
    // The model's run is this sheet's application's uninstall.
    bool ownRun() const;

    AppModel &m_model;
    QVBoxLayout *m_stack = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QPushButton *m_quit = nullptr;
    QString m_applicationPath;
    QList<ApplicationArea> m_areas; // as listed, the bundle first
    class AreaModel;
    AreaModel *m_areaModel = nullptr;
    QAbstractItemView *m_areaView = nullptr;
    QLabel *m_count = nullptr;
    TrashChoice *m_trashChoice = nullptr;
    QPushButton *m_cancel = nullptr;
    RemovalButton *m_remove = nullptr;
    QTimer *m_watch = nullptr;
    bool m_running = false;
    bool m_checking = false;
    bool m_watching = true;
    bool m_refreshPending = false;
};
