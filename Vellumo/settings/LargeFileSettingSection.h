#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class FormSection;
class QComboBox;
class QLineEdit;
class SettingsStore;

// The large-file picker's rules, apart from the widgets.
namespace LargeFilePicker {

constexpr qint64 customTag = -1;

struct Option {
    QString title;
    qint64 tag; // megabytes, or customTag
    bool operator==(const Option &) const = default;
};
// The presets by size, then "Custom" only when the stored value is none of them.
QList<Option> options(qint64 stored);
// The tag shown selected.
qint64 selectedTag(qint64 stored);
// A committed field text as megabytes to store: a whole number in the current locale,
// clamped to 1…1,000,000; none when the text is no number.
std::optional<qint64> parseCommitted(const QString &text);

} // namespace LargeFilePicker

// The "Large files" section: a preset picker and a custom size field, both over the stored
// "largeFileThresholdMB"; a change made elsewhere shows at once. Owned by the general pane.
class LargeFileSettingSection final : public QWidget
{
    Q_OBJECT
public:
    explicit LargeFileSettingSection(SettingsStore &settings, QWidget *parent = nullptr);

    QComboBox *picker() const { return m_picker; }
    QLineEdit *field() const { return m_field; }
    FormSection *section() const { return m_section; }

private:
    void show();
    void commitField();

    SettingsStore &m_settings;
    FormSection *m_section;
    QComboBox *m_picker;
    QLineEdit *m_field;
    bool m_syncing = false;
};
