/*
 * Stacks three labels for title, figure and caption, and paints a faint rounded fill behind them.
 * The labels themselves hold the texts, so value() and caption() read back what the setters last
 * wrote and there is no second copy to keep in step.
 */
#include "StatCard.h"

#include "Style.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

StatCard::StatCard(const QString &title, const QString &caption, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(8);
    const QColor secondary = Style::color(Style::Color::secondaryText);
    m_title = Style::plainLabel(title, Style::font(12), secondary, this);
    m_value = Style::plainLabel(QString(), Style::font(24, Style::Weight::semibold), Qt::white, this);
    m_caption = Style::plainLabel(caption, Style::font(10), secondary, this);
    layout->addWidget(m_title);
    layout->addWidget(m_value);
    layout->addWidget(m_caption);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void StatCard::setValue(const QString &value)
{
    m_value->setText(value);
}

void StatCard::setCaption(const QString &caption)
{
    m_caption->setText(caption);
}

void StatCard::setAccent(const QColor &accent)
{
    // Only the figure takes the accent. It stays white, as built, until the first call.
    Style::setTextColor(m_value, accent);
}

QString StatCard::value() const
{
    return m_value->text();
}

QString StatCard::caption() const
{
    return m_caption->text();
}

void StatCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Child labels paint after their parent, so the fill ends up beneath the texts.
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(shape, Style::white(0.04));
}
