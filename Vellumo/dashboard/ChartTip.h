#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>

// What a chart tip says: an optional coloured dot, a one-line title and lines under it.
struct ChartTipContent {
    std::optional<QColor> color; // no dot when absent
    QString title;
    QStringList lines;

    bool operator==(const ChartTipContent &) const = default;
};

// The small card that explains a chart part under the pointer: dot and title (11 px semibold,
// one line), then each line (10 px, equal-width digits, secondary colour), on the material
// with a faint border and a soft shadow. It always takes its full size: nothing wraps or
// elides. The widget is larger than the card by shadowMargin() on every side; cardRect()
// is the card inside it. Texts are plain text. It ignores the pointer. Owned by its Qt parent
// (a TipOverlay puts it in the host's window and deletes it with itself).
class ChartTip final : public QWidget
{
    Q_OBJECT
public:
    explicit ChartTip(QWidget *parent = nullptr);

    void setContent(const ChartTipContent &content);
    const ChartTipContent &content() const { return m_content; }

    static int shadowMargin();
    QRect cardRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize cardSize() const;

    ChartTipContent m_content;
};
