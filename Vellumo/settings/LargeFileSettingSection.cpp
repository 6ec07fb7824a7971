/*
 * Lets the user choose the large-file threshold from a preset list or type a size in megabytes,
 * both writing one stored setting. A picker choice or a committed text goes to the store first,
 * and show() then rebuilds the picker, the field and the footer from what the store holds. The
 * store's change signal leads to show() as well.
 */
#include "LargeFileSettingSection.h"

#include "LargeFileSetting.h"
#include "SettingsForm.h"
#include "SettingsStore.h"
#include "Style.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace LargeFilePicker {

QList<Option> options(qint64 stored)
{
    QList<Option> rows;
    for (qint64 preset : LargeFileSetting::presets)
        rows << Option{LargeFileSetting::label(preset), preset};
    // The same membership test as in selectedTag(), so the tag selected in show() has a row in
    // this list.
    if (!LargeFileSetting::presets.contains(stored))
        rows << Option{QCoreApplication::translate("LargeFileSettingSection", "Custom"), customTag};
    return rows;
}

qint64 selectedTag(qint64 stored)
{
    return LargeFileSetting::presets.contains(stored) ? stored : customTag;
}

std::optional<qint64> parseCommitted(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QLocale locale;
    bool ok = false;
    // Accepts the locale's digit grouping, so in an English locale "2,500" gives 2500.
    const qint64 value = locale.toLongLong(trimmed, &ok);
    if (ok)
        return LargeFileSetting::clamp(value);
    // A whole number beyond the integer range still means "as large as allowed" (or as small),
    // but only when the locale reads it as one number: its grouping in the right places, no
    // fraction, no exponent. Anything else is no number.
    static const QRegularExpression digits(QStringLiteral("^[-+]?[0-9][0-9\\p{Zs},.'’]*$"));
    // In an English locale, a run of twenty nines overflows qint64 but reads as a double and
    // matches the pattern, so it gives the maximum. "1.5" matches the pattern but holds the
    // decimal point, and "1e30" fails the pattern; both give none.
    bool isNumber = false;
    locale.toDouble(trimmed, &isNumber);
    if (!isNumber || !digits.match(trimmed).hasMatch() || trimmed.contains(locale.decimalPoint()))
        return std::nullopt;
    return trimmed.startsWith(QLatin1Char('-')) ? LargeFileSetting::minimumMegabytes : LargeFileSetting::maximumMegabytes;
}

} // namespace LargeFilePicker

LargeFileSettingSection::LargeFileSettingSection(SettingsStore &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_section = new FormSection(tr("Large files"), this);
    layout->addWidget(m_section);

    m_picker = new QComboBox;
    m_section->addRow(tr("Large file size"), m_picker);
    // activated comes from user choices only, so refilling the list in show() writes nothing.
    // Custom carries -1 and fails the range test, so choosing it leaves the setting alone.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const qint64 tag = m_picker->itemData(index).toLongLong();
        if (tag >= 1)
            m_settings.setInteger(LargeFileSetting::key, tag);
        show();
    });

    auto *custom = new QWidget;
    auto *customLayout = new QHBoxLayout(custom);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customLayout->setSpacing(6);
    m_field = new QLineEdit;
    m_field->setAccessibleName(tr("MB"));
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field->setFixedWidth(90);
    customLayout->addWidget(m_field, 0, Qt::AlignVCenter);
    customLayout->addWidget(Style::plainLabel(tr("MB"), Style::font(13), Style::color(Style::Color::secondaryText)), 0,
                            Qt::AlignVCenter);
    m_section->addRow(tr("Custom size"), custom);
    connect(m_field, &QLineEdit::editingFinished, this, &LargeFileSettingSection::commitField);

    connect(&m_settings, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == LargeFileSetting::key)
            show();
    });
    show();
}

void LargeFileSettingSection::commitField()
{
    // show() sets this flag while it rewrites the widgets; a commit arriving then is dropped
    // rather than stored.
    if (m_syncing)
        return;
    if (const std::optional<qint64> value = LargeFilePicker::parseCommitted(m_field->text()))
        m_settings.setInteger(LargeFileSetting::key, *value);
    // After Enter the field still has focus, and show() keeps modified text in a focused field.
    // Without clearing the flag first, refused text would stay on screen.
    m_field->setModified(false);
    // Shows the stored value again, also when the text was refused or clamped.
    show();
}

void LargeFileSettingSection::show()
{
    const qint64 stored = LargeFileSetting::megabytes(m_settings);
    m_syncing = true;
    m_picker->clear();
    for (const LargeFilePicker::Option &option : LargeFilePicker::options(stored))
        m_picker->addItem(option.title, option.tag);
    m_picker->setCurrentIndex(m_picker->findData(LargeFilePicker::selectedTag(stored)));
    // Text being typed stays until it is committed.
    if (!m_field->hasFocus() || !m_field->isModified())
        m_field->setText(QLocale().toString(stored));
    m_section->setFooter(tr("Files of %1 or more count as large in the Large files page, the Overview, and the menu bar.")
                             .arg(LargeFileSetting::label(stored)));
    m_syncing = false;
}
