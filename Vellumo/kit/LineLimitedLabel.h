#pragma once

#include <QLabel>

// A plain-text label that wraps onto at most a given number of lines and elides the rest; the
// text is shown through DisplayText::drawableLines.
class LineLimitedLabel final : public QLabel
{
    Q_OBJECT
public:
    explicit LineLimitedLabel(int maxLines, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    int m_maxLines;
    QString m_text;
};
