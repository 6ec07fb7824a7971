#pragma once

#include "FocusRingButton.h"

#include <QColor>

#include <functional>
#include <optional>

class QVBoxLayout;

// The clickable tile that frames a dashboard card: a header (symbol in the tint, title at
// 14 px semibold, and an "arrow.up.right" that turns to the theme's accent while hovered),
// then the caller's content 14 px below, all padded 18 px, on a rounded rectangle (radius 16)
// of white at 0.04, 0.06 while the pointer is over it. The card is a button for accessibility
// and keyboard focus: a click anywhere on it that no child takes (empty areas, labels, charts)
// runs the action; a child button such as a PillButton takes its own clicks, so those run only
// the child's action. While hovered the card is raised above its siblings. Fills the space it
// is given; callers fix its height. Owned by its Qt parent; GUI thread only.
class DashboardCard final : public FocusRingButton
{
    Q_OBJECT
public:
    // tint: the header symbol's colour; absent means the current theme's accent, read on
    // every paint so a theme change recolours it.
    DashboardCard(const QString &icon, const QString &title, std::optional<QColor> tint, std::function<void()> action,
                  QWidget *parent = nullptr);

    // The card's body (taken over); replaces any previous content, which is deleted.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    QString title() const { return text(); }
    bool hovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString m_icon;
    std::optional<QColor> m_tint;
    std::function<void()> m_action;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    bool m_hovering = false;
};
