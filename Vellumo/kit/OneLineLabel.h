#pragma once

#include <QWidget>

// The common part of the kit's one-line labels: plain text through DisplayText::drawable
// (never read as markup, a line break shown as U+FFFD), alignment and colour. Its size hint is the whole text at the font's
// size; its minimum width is zero, so layouts may squeeze it. Subclasses paint. Owned by its Qt parent.
class OneLineLabel : public QWidget
{
    Q_OBJECT
public:
    QString text() const { return m_text; }
    void setText(const QString &text);
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }
    void setColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    OneLineLabel(const QString &text, Qt::Alignment alignment, QWidget *parent);
    // The text as drawn, on one line.
    QString flatText() const;
    QColor textColor() const;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    Qt::Alignment m_alignment;
};
