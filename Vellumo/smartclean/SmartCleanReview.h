#pragma once

#include "SmartCleaner.h"

#include <QAbstractListModel>
#include <QSet>
#include <QWidget>

class QLabel;
class QListView;
class QPushButton;
class RemovalStyledButton;
class SettingsStore;
class TrashChoice;

// The content of the Smart Clean review window: the plan's items grouped by category (largest
// group first), each ticked at first; the user unticks what to keep, chooses the Trash or
// deletion ("smartCleanMovesToTrash") and either cancels or hands the ticked items, in plan
// order, to the controller. Made afresh for every showing of the window, which owns it.
class SmartCleanReview final : public QWidget
{
    Q_OBJECT
public:
    struct Section {
        QString name; // the category, or "Other"
        QList<DiskEntry> items; // in plan order
        QSet<QString> ids;
        qint64 bytes = 0;
    };

    SmartCleanReview(SmartCleaner::Review review, SmartCleaner &cleaner, SettingsStore &settings,
                     QWidget *parent = nullptr);

    // Sections by category, largest total first.
    static QList<Section> makeSections(const SmartClean::Plan &plan);
    // items × 34 + sections × 30, kept within 160…340.
    static int listHeight(qsizetype items, qsizetype sections);
    // "1 item", "2 items".
    static QString countPhrase(qint64 count);

    const QList<Section> &sections() const { return m_sections; }
    const QSet<QString> &keep() const { return m_keep; }
    QList<DiskEntry> selectedItems() const;
    qint64 selectedBytes() const;
    qsizetype selectedCount() const { return m_review.plan.items.size() - m_keep.size(); }

    // Ticking: true removes the paths from keep (ticked), false adds them.
    void setItemSelected(const QString &path, bool selected);
    void setSectionSelected(int section, bool selected);
    void selectAllOrNone();

    // The parts tests and the window read.
    QLabel *selectionLine() const { return m_selection; }
    QPushButton *selectButton() const { return m_selectButton; }
    QPushButton *cancelButton() const { return m_cancel; }
    RemovalStyledButton *removeButton() const { return m_remove; }
    TrashChoice *trashChoice() const { return m_trashChoice; }
    QListView *list() const { return m_list; }
    QLabel *skippedLine() const { return m_skipped; }
    QLabel *introLine() const { return m_intro; }

    // The remove button's action (also Return).
    void confirm();

signals:
    void keepChanged();

private:
    void refresh();
    bool toTrash() const;

    SmartCleaner::Review m_review;
    SmartCleaner &m_cleaner;
    SettingsStore &m_settings;
    QList<Section> m_sections;
    qint64 m_totalBytes = 0;
    QSet<QString> m_keep;
    QAbstractListModel *m_model = nullptr;
    QLabel *m_intro = nullptr;
    QLabel *m_selection = nullptr;
    QPushButton *m_selectButton = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_skipped = nullptr;
    TrashChoice *m_trashChoice = nullptr;
    QPushButton *m_cancel = nullptr;
    RemovalStyledButton *m_remove = nullptr;
};
