#pragma once

#include "CoalescedRefresh.h"
#include "BrowserPanels.h"
#include "BrowserRules.h"
#include "ItemTable.h"
#include "LargeFileSetting.h"
#include "Model.h"
#include "ShellServices.h"
#include "SummaryViews.h"

#include <QWidget>

#include <functional>

class QShortcut;
class QVBoxLayout;

// The disk-browser page of the applications, clean-up, explorer, large-files and find pages:
// a column of the pieces the page has, each shown only when its condition holds, and the
// item table or the empty state below. Holds no state of its own: it reads the model and
// refreshes once per burst of the model's changes (never on the status line's ticks).
// Made by the main window's page switch; lives while its page is shown.
class BrowserView final : public QWidget
{
    Q_OBJECT
public:
    // What the page reads from outside the model.
    struct Look {
        std::function<ThemeColors()> theme = &ThemeColors::fallback;
        ShellServices::Observer observeTheme = [](QObject *, ShellServices::Slot) {};
        std::function<QString(qint64 megabytes)> largeFileLabel = &LargeFileSetting::label;
    };

    BrowserView(AppModel &model, Look look, QWidget *parent = nullptr);

    // ---- pieces, for tests, snapshots and the hosts of other views ----
    ApplicationPanel *applicationPanel() const { return m_applicationPanel; }
    // The place of the Full Disk Access banner on the clean-up page (none on other pages): an
    // empty widget with a vertical layout; the host that makes the page adds the banner's own
    // view to it, and the place takes room only while that view shows itself.
    QWidget *accessBannerSlot() const { return m_accessBannerSlot; }
    GroupGrid *groupGrid() const { return m_groupGrid; }
    ScanSummaryView *summaryView() const { return m_summary; }
    TrailBar *trailBar() const { return m_trailBar; }
    FindPanel *findPanel() const { return m_findPanel; }
    BrowserToolbar *toolbar() const { return m_toolbar; }
    EmptyState *emptyState() const { return m_empty; }
    ItemTable *itemTable() const { return m_table; }
    // Which pieces the page shows now.
    BrowserRules::Pieces shownPieces() const;

    // ---- actions ----
    void selectSummaryItem(const ScanSummary::Item &item);
    void chooseGroup(const QString &groupID);
    void startAction();

    // Applies pending refreshes now (tests, snapshots, benchmarks).
    void flush();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void schedule();
    void refresh();
    qint64 largeMegabytes() const;

    AppModel &m_model;
    Look m_look;
    QVBoxLayout *m_column = nullptr;
    ApplicationPanel *m_applicationPanel = nullptr;
    QWidget *m_accessBannerSlot = nullptr;
    GroupGrid *m_groupGrid = nullptr;
    ScanSummaryView *m_summary = nullptr;
    TrailBar *m_trailBar = nullptr;
    FindPanel *m_findPanel = nullptr;
    BrowserToolbar *m_toolbar = nullptr;
    EmptyState *m_empty = nullptr;
    ItemTable *m_table = nullptr;
    QList<QShortcut *> m_returnKeys;
    CoalescedRefresh m_refresh{this, [this] { refresh(); }};
    // The summary depends on the listing, not on the filter: made once per listing, off the
    // GUI thread for a long one.
    void updateSummary();
    std::optional<ScanSummary> m_summaryValue;
    bool m_summaryStale = true;
    LatestTask<std::optional<ScanSummary>> m_summaryTask{this};
};
