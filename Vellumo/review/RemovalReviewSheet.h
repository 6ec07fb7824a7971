#pragma once

#include "DiskEntry.h"
#include "Model.h"
#include "SafetyCheck.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
class RemovalButton;
class ReviewItemDelegate;
class ReviewItemsModel;
class ReviewListView;
class TrashChoice;
class SafeToDeleteButton;
class SafetySummary;
class DetailedExplanationView;

// The review every removal chosen on the browser pages passes through: the pending items
// with their sizes and total, the Trash-or-delete choice, the optional safety check with its
// verdicts and explanations, and the removal button, which runs the model's removal (the
// model then closes the sheet). "Cancel" only clears showReview. Every running explanation
// is cancelled when the sheet goes away.
// The main window makes a new one for each presentation and deletes it when the sheet closes.
class RemovalReviewSheet final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 540;
    static constexpr int kListHeight = 200;
    static constexpr int kCheckedWidth = 620;
    static constexpr int kCheckedListHeight = 340;
    // While the not-ready notice shows, how often the model is asked again.
    static constexpr int kRecheckMs = 10000;

    // A new safety check for this presentation, over the given environment.
    RemovalReviewSheet(AppModel &model, QWidget *parent = nullptr);
    RemovalReviewSheet(AppModel &model, SafetyCheck::Environment safety, QWidget *parent = nullptr);
    ~RemovalReviewSheet() override;
    // Its fixed width, and the height its wrapped texts need at that width.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The width is fixed, so the height is known: sizeHint says it.
    bool hasHeightForWidth() const override { return false; }

    // "Move 3 item(s), totaling 1.2 GB, to Trash?" / "Permanently delete 3 item(s), totaling 1.2 GB?"
    static QString summaryText(bool toTrash, qsizetype count, qint64 bytes);
    // While the items go: "Moving to Trash… 1,234 of 20,000" / "Deleting… 1 of 5 · 12,345 files"
    // (the files deleted so far, once there are any); "Stopping…" once stopped until it ends.
    static QString progressText(bool toTrash, const AppModel::RemovalProgress &progress, bool stopping);

    // ---- parts, for tests and snapshots ----
    QString titleText() const;
    QString summaryLine() const;
    bool applicationNoteShown() const;
    ReviewListView *list() const { return m_list; }
    ReviewItemsModel *rows() const { return m_rows; }
    TrashChoice *trashChoice() const { return m_trashChoice; }
    QPushButton *cancelButton() const { return m_cancel; }
    RemovalButton *removalButton() const { return m_remove; }
    SafetyCheck &safety() const { return *m_safety; }
    SafeToDeleteButton *safeToDeleteButton() const { return m_safeButton; }
    SafetySummary *safetySummary() const { return m_safetySummary; }
    // The not-ready notice above the list (empty when hidden).
    QString noticeText() const;
    // The notice's "Open Settings", shown only where its address can be opened.
    QPushButton *noticeSettingsButton() const { return m_noticeSettings; }
    bool explanationsShown() const;
    DetailedExplanationView *explanationView() const { return m_explanationView; }
    // Applies a pending coalesced refresh now.
    void flush();

protected:
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void schedule();
    void setRows();
    void refresh();
    void refreshSafety();
    void explanationChanged(const QString &key);
    void recheckWhileNoticeShows();

    AppModel &m_model;
    QLabel *m_title = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_applicationNote = nullptr;
    ReviewListView *m_list = nullptr;
    ReviewItemsModel *m_rows = nullptr;
    ReviewItemDelegate *m_delegate = nullptr;
    TrashChoice *m_trashChoice = nullptr;
    QPushButton *m_cancel = nullptr;
    RemovalButton *m_remove = nullptr;
    SafetyCheck *m_safety = nullptr;
    SafeToDeleteButton *m_safeButton = nullptr;
    SafetySummary *m_safetySummary = nullptr;
    QWidget *m_notice = nullptr;
    QLabel *m_noticeText = nullptr;
    QPushButton *m_noticeSettings = nullptr;
    DetailedExplanationView *m_explanationView = nullptr;
    int m_spinnerTimer = 0;
    int m_recheckTimer = 0;
    int m_step = 0;
    qint64 m_totalBytes = 0;
    bool m_refreshPending = false;
};
