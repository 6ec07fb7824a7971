#pragma once

#include "DiskEntry.h"

#include <QWidget>

class AppModel;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
class RemovalButton;
class ReviewItemDelegate;
class ReviewItemsModel;
class ReviewListView;
class TrashChoice;

// The review every removal chosen on the browser pages passes through: the pending items
// with their sizes and total, the Trash-or-delete choice, and the removal button, which runs
// the model's removal (the model then closes the sheet). "Cancel" only clears showReview.
// The main window makes a new one for each presentation and deletes it when the sheet closes.
class RemovalReviewSheet final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 540;
    static constexpr int kListHeight = 200;

    explicit RemovalReviewSheet(AppModel &model, QWidget *parent = nullptr);
    ~RemovalReviewSheet() override;
    // Its fixed width, and the height its wrapped texts need at that width.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The width is fixed, so the height is known: sizeHint says it.
    bool hasHeightForWidth() const override { return false; }

    static qint64 totalBytes(const QList<DiskEntry> &entries);
    // "Move 3 item(s), totaling 1.2 GB, to Trash?" / "Permanently delete 3 item(s), totaling 1.2 GB?"
    static QString summaryText(bool toTrash, qsizetype count, qint64 bytes);

    // ---- parts, for tests and snapshots ----
    QString titleText() const;
    QString summaryLine() const;
    bool applicationNoteShown() const;
    ReviewListView *list() const { return m_list; }
    ReviewItemsModel *rows() const { return m_rows; }
    TrashChoice *trashChoice() const { return m_trashChoice; }
    QPushButton *cancelButton() const { return m_cancel; }
    RemovalButton *removalButton() const { return m_remove; }
    // Applies a pending coalesced refresh now.
    void flush();

private:
    void schedule();
    void refresh();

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
    bool m_refreshPending = false;
};
