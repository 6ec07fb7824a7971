/*
 * Builds the nested widgets of a settings form: a form stacks sections, and a section stacks rows
 * inside a painted group between its header and footer. Both kinds of row go through append(),
 * which puts them in the layout and in the section's row list. The group works out its hairlines
 * from the visible rows at each paint, so showing or hiding a row needs no bookkeeping here.
 */
#include "SettingsForm.h"

#include "Style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 36;

// The rounded group behind a section's rows, with a hairline between visible rows.
class RowGroup final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Style::white(0.08), 1));
        p.setBrush(Style::white(0.05));
        // The half-pixel inset centres the one-pixel outline on pixel centres, which keeps it
        // sharp and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // children() runs in creation order, which matches the order on screen because each row is
        // created in the group and appended at once. Inserting or reordering rows would break that
        // match. The cast drops the layout object, which is a child too.
        QList<QWidget *> visible;
        for (QObject *child : children())
            if (auto *w = qobject_cast<QWidget *>(child); w && w->isVisibleTo(this))
                visible << w;
        p.setPen(QPen(Style::white(0.08), 1));
        // Starts at the second visible row, so a group with none or one draws no hairline. Each
        // line lies in the pixel row just above its row's top edge.
        for (int i = 1; i < visible.size(); ++i) {
            const int y = visible[i]->geometry().top();
            p.drawLine(QPointF(12, y - 0.5), QPointF(width() - 12, y - 0.5));
        }
    }
};

} // namespace

FormRow::FormRow(const QString &title, QWidget *control, QWidget *parent) : QWidget(parent), m_control(control)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(10);
    m_title = Style::plainLabel(title, Style::font(13), Style::color(Style::Color::primaryText), this);
    layout->addWidget(m_title);
    layout->addStretch(1);
    if (control)
        layout->addWidget(control, 0, Qt::AlignVCenter);
    setMinimumHeight(kRowHeight);
}

// A wide row has no title label, so m_title stays null and titleLabel() returns null.
FormRow::FormRow(QWidget *content, QWidget *parent) : QWidget(parent), m_control(content)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addWidget(content);
    setMinimumHeight(kRowHeight);
}

void FormRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt also sends this event when a parent is enabled or disabled, so the title follows the
    // whole section's state; isEnabled() already gives the new state.
    if (event->type() == QEvent::EnabledChange)
        applyTitleColor();
}

void FormRow::applyTitleColor()
{
    if (m_title)
        Style::setTextColor(m_title, isEnabled() ? Style::color(Style::Color::primaryText)
                                                 : Style::color(Style::Color::tertiaryText));
}

FormSection::FormSection(const QString &header, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_header = Style::plainLabel(header, Style::font(13, Style::Weight::semibold),
                                 Style::color(Style::Color::primaryText), this);
    m_header->setContentsMargins(4, 0, 0, 0);
    m_header->setVisible(!header.isEmpty());
    layout->addWidget(m_header);
    m_group = new RowGroup(this);
    m_groupLayout = new QVBoxLayout(m_group);
    m_groupLayout->setContentsMargins(0, 0, 0, 0);
    m_groupLayout->setSpacing(0);
    layout->addWidget(m_group);
    m_footer = Style::plainLabel(QString(), Style::font(11), Style::color(Style::Color::secondaryText), this);
    m_footer->setWordWrap(true);
    m_footer->setContentsMargins(4, 0, 4, 0);
    m_footer->hide();
    layout->addWidget(m_footer);
}

FormRow *FormSection::addRow(const QString &title, QWidget *control)
{
    return append(new FormRow(title, control, m_group));
}

FormRow *FormSection::addWideRow(QWidget *content)
{
    return append(new FormRow(content, m_group));
}

FormRow *FormSection::append(FormRow *row)
{
    m_groupLayout->addWidget(row);
    m_rows << row;
    return row;
}

void FormSection::setFooter(const QString &text)
{
    m_footer->setText(text);
    m_footer->setVisible(!text.isEmpty());
}

void FormSection::setFooterColor(const QColor &color)
{
    Style::setTextColor(m_footer, color);
}

SettingsForm::SettingsForm(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(20);
    // This stretch stays the last item and takes the spare height, which keeps the sections at the
    // top.
    m_layout->addStretch(1);
}

void SettingsForm::addSection(QWidget *section)
{
    section->setParent(this);
    // Inserts just before the stretch: with one section present the count is 2, so the next goes
    // in at index 1.
    m_layout->insertWidget(m_layout->count() - 1, section);
}
