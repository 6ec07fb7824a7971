#pragma once

#include <QWidget>

#include <functional>

class AppModel;
class QCheckBox;
class QLabel;
class SettingsStore;

// A two-way binding to the Trash-or-delete choice: true moves removed items to the Trash,
// false deletes them permanently. The views that show the choice hold no copy of it.
struct TrashBinding {
    std::function<bool()> get;
    std::function<void(bool toTrash)> set;
    // Connects a change of the bound value, wherever it was made, to slot; receiver is the
    // connection's context.
    std::function<void(QObject *receiver, std::function<void()> slot)> observe;

    // The model's choice of the review and uninstall sheets (every write stores the setting).
    static TrashBinding removalMovesToTrash(AppModel &model);
    // A bool setting of the store; absent or not a bool reads as absentValue. Every write
    // stores the value.
    static TrashBinding setting(SettingsStore &store, const QString &key, bool absentValue);
};

// The "Move to Trash" checkbox with one explanation line under it that follows the choice.
// Ticking writes through the binding at once; a change made elsewhere shows at once.
// Owned by the sheet or window that places it (its Qt parent).
class TrashChoice final : public QWidget
{
    Q_OBJECT
public:
    explicit TrashChoice(TrashBinding binding, QWidget *parent = nullptr);

    QCheckBox *checkBox() const { return m_check; }
    QString explanationText() const;
    // The symbol name of the explanation line ("arrow.uturn.backward" or "exclamationmark.triangle").
    QString explanationSymbol() const { return m_symbol; }

    static QString trashExplanation();
    static QString deleteExplanation();

private:
    void refresh();

    TrashBinding m_binding;
    QCheckBox *m_check = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
    QString m_symbol;
};
