/*
 * Shows one Trash-or-delete choice as a checkbox with an explanation, over a binding of three
 * functions that hides where the value is kept. A tick is written through set and read back
 * through get; a change made elsewhere arrives through observe and ends in the same refresh. The
 * factories capture the model or the store by reference, so that object must outlive each use of
 * the binding.
 */
#include "TrashChoice.h"

#include "Model.h"
#include "SettingsStore.h"
#include "Style.h"
#include "Symbols.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TrashBinding TrashBinding::removalMovesToTrash(AppModel &model)
{
    TrashBinding b;
    b.get = [&model] { return model.removalMovesToTrash(); };
    b.set = [&model](bool toTrash) { model.setRemovalMovesToTrash(toTrash); };
    b.observe = [&model](QObject *receiver, std::function<void()> slot) {
        QObject::connect(&model, &AppModel::removalMovesToTrashChanged, receiver, std::move(slot));
    };
    return b;
}

TrashBinding TrashBinding::setting(SettingsStore &store, const QString &key, bool absentValue)
{
    TrashBinding b;
    // A missing value is replaced on reading and not stored: with absentValue true, the choice
    // reads true until something writes the key.
    b.get = [&store, key, absentValue] { return store.boolValue(key).value_or(absentValue); };
    b.set = [&store, key](bool toTrash) { store.setBool(key, toTrash); };
    b.observe = [&store, key](QObject *receiver, std::function<void()> slot) {
        // The store has one signal for its settings, so the key is compared here; without that, a
        // change of another setting would call slot too.
        QObject::connect(&store, &SettingsStore::changed, receiver, [key, slot = std::move(slot)](const QString &changed) {
            if (changed == key)
                slot();
        });
    };
    return b;
}

TrashChoice::TrashChoice(TrashBinding binding, QWidget *parent) : QWidget(parent), m_binding(std::move(binding))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);

    m_check = new QCheckBox(tr("Move to Trash"), this);
    m_check->setFont(Style::font(13, Style::Weight::medium));
    stack->addWidget(m_check, 0, Qt::AlignLeft);

    auto *line = new QHBoxLayout;
    line->setContentsMargins(20, 0, 0, 0);
    line->setSpacing(5);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(12, 14);
    m_icon->setAlignment(Qt::AlignCenter);
    m_text = Style::plainLabel(QString(), Style::font(11), Style::color(Style::Color::secondaryText), this);
    // Wraps onto as many lines as it needs; never truncated.
    m_text->setWordWrap(true);
    m_text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    line->addWidget(m_icon, 0, Qt::AlignTop);
    line->addWidget(m_text, 1);
    stack->addLayout(line);

    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        if (m_binding.set)
            m_binding.set(on);
        // Reads the value back instead of relying on the tick, so box and explanation show what
        // the binding holds after the write.
        refresh();
    });
    if (m_binding.observe)
        m_binding.observe(this, [this] { refresh(); });
    refresh();
}

QString TrashChoice::trashExplanation()
{
    return tr("You can put items back from the Trash. The space is freed when you empty it.");
}

QString TrashChoice::deleteExplanation()
{
    return tr("Items are deleted permanently and can’t be restored. The space is freed right away.");
}

QString TrashChoice::explanationText() const { return m_text->text(); }

void TrashChoice::refresh()
{
    // A binding without get counts as moving to the Trash.
    const bool toTrash = m_binding.get ? m_binding.get() : true;
    if (m_check->isChecked() != toTrash) {
        // Without the block, setChecked would emit toggled and send the value just read back
        // through set.
        const QSignalBlocker block(m_check);
        m_check->setChecked(toTrash);
    }
    m_symbol = toTrash ? VELLUMO_SYMBOL("arrow.uturn.backward") : VELLUMO_SYMBOL("exclamationmark.triangle");
    const QColor color = toTrash ? Style::color(Style::Color::secondaryText) : Style::color(Style::Color::orange);
    m_text->setText(toTrash ? trashExplanation() : deleteExplanation());
    Style::setTextColor(m_text, color);
    m_icon->setPixmap(Symbols::pixmap(m_symbol, 11, color, devicePixelRatioF()));
}
