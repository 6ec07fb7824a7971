#pragma once

#include "FocusRingButton.h"

#include <QColor>
#include <QFont>

#include <functional>

class QPainter;

// The look of a destructive confirm button: semibold 13-pixel text padded 14 × 6 on a
// rounded rectangle (radius 7) of the theme's accent with black text when the items go to
// the Trash, of red with white text when they are deleted; faded to 0.4 when disabled and
// to 0.8 while pressed. The whole rounded rectangle is the button.
struct RemovalButtonStyle {
    bool toTrash = true;

    static QFont font();
    QColor background(const QColor &accent) const;
    QColor foreground() const;
    static qreal opacity(bool enabled, bool pressed);
    // The size of the styled label for text.
    static QSize sizeFor(const QString &text);
    void paint(QPainter &painter, const QRectF &rect, const QString &text, bool enabled, bool pressed,
               const QColor &accent, bool focusRing = false) const;
};

// A push button drawn with RemovalButtonStyle, its accent following the current theme.
// The caller sets its text (Smart Clean's remove button adds the size). Owned by its Qt parent.
class RemovalStyledButton : public FocusRingButton
{
    Q_OBJECT
public:
    explicit RemovalStyledButton(bool toTrash, QWidget *parent = nullptr);

    bool toTrash() const { return m_style.toTrash; }
    void setToTrash(bool toTrash);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    virtual void toTrashChanged() {}

private:
    RemovalButtonStyle m_style;
};

// The confirm button of the review and uninstall sheets: "Move to Trash" or "Delete
// Permanently" as toTrash says, no keyboard shortcut; runs action when pressed while enabled.
// Owned by its Qt parent.
class RemovalButton final : public RemovalStyledButton
{
    Q_OBJECT
public:
    RemovalButton(bool toTrash, std::function<void()> action, QWidget *parent = nullptr);

    static QString title(bool toTrash);

protected:
    void toTrashChanged() override;
};
