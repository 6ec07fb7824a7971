#pragma once

#include <QLabel>

// The kit's label for outside text (names, paths, errors, and the app's sentences that quote
// them): plain text through the display rule, that never asks its page for more width than the
// page has. Word-wrapped, it breaks a word too long for its line anywhere (a QLabel keeps the
// word whole and asks for its width, widening the page); on one line, it is elided with "…".
// Its minimum width is zero; its size hint is the text's. Text, word wrap and alignment are set
// as on any QLabel; it is never selectable. Owned by its Qt parent.
class OutsideTextLabel final : public QLabel
{
    Q_OBJECT
public:
    OutsideTextLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

    // Where one line too long for the label is cut: at the end unless set.
    void setElideMode(Qt::TextElideMode mode);
    // What is drawn at the current width, its lines joined by "\n".
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wordWrap(); }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The text as laid out at width, cut in advance to what that width could ever show.
    QString laidOutText(int width) const;
    QStringList wrappedLines(int width) const;
    int textHeight(int width) const;

    Qt::TextElideMode m_mode = Qt::ElideRight;
    // The last height asked for, by text, font and width (layouts ask many times for one).
    mutable QString m_heightText;
    mutable QFont m_heightFont;
    mutable int m_heightWidth = -1;
    mutable int m_height = 0;
};
