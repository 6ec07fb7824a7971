#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

class QPainter;
class QTextLayout;

// Paths and names laid out on at most a few lines, eliding the middle so that the start and
// the end stay readable. The text is outside text: shown as plain text, left to right, through
// DisplayText::oneLine, so a name is always one item's lines.
namespace PathElision {

// The text through DisplayText::oneLine, wrapped anywhere into at most maxLines lines of width pixels; when it
// does not fit, a middle part (whole graphemes) is replaced by "…". Empty for width <= 0.
QString middleElided(const QString &text, const QFont &font, int width, int maxLines);
// The number of lines (at most maxLines, at least 1) the elided text takes at width.
int lineCount(const QString &text, const QFont &font, int width, int maxLines);
// Draws the result of middleElided at rect's top left, in the painter's pen.
void draw(QPainter &painter, const QRect &rect, const QString &text, const QFont &font, int maxLines);

} // namespace PathElision

// A label for a path: middle-elided onto at most maxLines lines, the full text in an escaped
// tooltip. Owned by its Qt parent.
class ElidedPathLabel final : public QWidget
{
    Q_OBJECT
public:
    explicit ElidedPathLabel(int maxLines, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    // What is drawn at the current width.
    QString shownText() const;
    void setColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_maxLines;
    QString m_text;
    QColor m_color;
};
