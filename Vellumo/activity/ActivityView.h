#pragma once

#include "CoalescedRefresh.h"
#include "ActivityModel.h"

#include <QColor>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>

class ActivityChart;
class ProcessListView;
class ProcessTableHeader;
class ProcessTableModel;
class QButtonGroup;
class QLabel;
class QLineEdit;

class QPushButton;
class StatCard;

// The main window's "Activity Monitor" page: figure cards, the CPU chart, the toolbar (mode,
// search, pause), the process table with its row menu and quit confirmation, a note, the live
// footer and the last failure. While shown and not paused it keeps its model's loop running.
//
// Made by the main window's page switch each time the activity page comes into view, with a
// new model it owns; deleted when another page replaces it.
class ActivityView final : public QWidget
{
    Q_OBJECT

public:
    struct Environment {
        std::function<QColor()> accent;
        // Connects a theme change to the slot, with receiver as context.
        std::function<void(QObject *receiver, std::function<void()> slot)> observeTheme;
        qint32 ownPid = 0;
        quint64 physicalMemory = 0;
        std::function<bool(const QString &path)> reveal;
        // The app's: the theme store, this process, /proc/meminfo, the file manager.
        static Environment standard();
    };

    // Takes ownership of model.
    ActivityView(ActivityModel *model, Environment environment, QWidget *parent = nullptr);
    ~ActivityView() override;

    // A new model over the app's services, for the page switch.
    static ActivityModel *makeModel();

    ActivityModel &model() const { return *m_model; }

    // The table's sort rule: the same column reverses, another starts A to Z or highest first.
    void sortBy(ResourceSort::Column column);
    void requestQuit(const ResourceRow &row, bool force);
    void revealInFinder(const ResourceRow &row);
    // Fills menu with the row menu for the current mode.
    void fillRowMenu(QMenu &menu, const ResourceRow &row);
    // Opens a row's menu at the global point; the rows keep their order until it closes and,
    // when it asks to quit, until the confirmation closes too.
    void openRowMenu(const QModelIndex &index, const QPoint &at);

    static QString quitDialogTitle(const std::optional<ActivityModel::QuitRequest> &request);
    static QString quitDialogMessage(const ActivityModel::QuitRequest &request);
    static QString quitButtonTitle(const ActivityModel::QuitRequest &request);

    // For tests: the parts as shown.
    StatCard *cpuCard() const { return m_cpuCard; }
    StatCard *activeMemoryCard() const { return m_activeCard; }
    StatCard *physicalMemoryCard() const { return m_physicalCard; }
    ActivityChart *chart() const { return m_chart; }
    ProcessTableHeader *header() const { return m_header; }
    ProcessListView *list() const { return m_list; }
    ProcessTableModel *table() const { return m_table; }
    QPushButton *pauseButton() const { return m_pause; }
    QLineEdit *searchField() const { return m_search; }
    QLabel *footerStatus() const { return m_status; }
    QLabel *footerTime() const { return m_time; }
    QLabel *footerUnreadable() const { return m_unreadable; }
    QLabel *errorLabel() const { return m_error; }
    QMessageBox *quitDialog() const { return m_dialog; }
    QMenu *rowMenu() const { return m_rowMenu; }
    // Applies pending model changes now instead of at the next turn of the event loop.
    void refreshNow();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void scheduleRefresh();
    void refresh();
    void restartLoop();
    void presentQuitDialog();
    bool rowMenuOpen() const;
    QWidget *buildToolbar();
    QWidget *buildFooter();
    QColor accent() const;

    ActivityModel *m_model;
    Environment m_env;
    CoalescedRefresh m_refresh{this, [this] { refresh(); }};

    StatCard *m_cpuCard = nullptr;
    StatCard *m_activeCard = nullptr;
    StatCard *m_physicalCard = nullptr;
    ActivityChart *m_chart = nullptr;
    QButtonGroup *m_mode = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_pause = nullptr;
    ProcessTableHeader *m_header = nullptr;
    ProcessListView *m_list = nullptr;
    ProcessTableModel *m_table = nullptr;
    QWidget *m_dot = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_unreadable = nullptr;
    QLabel *m_error = nullptr;
    QPointer<QMessageBox> m_dialog;
    QPointer<QMenu> m_rowMenu; // the open row menu, deleted once hidden
};
