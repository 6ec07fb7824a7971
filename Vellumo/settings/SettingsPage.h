#pragma once

#include <QScrollArea>
#include <QSize>

#include <functional>
#include <optional>

class QScreen;

// The size rule of a settings tab: as tall as its form needs, never taller than the screen
// allows and never shorter than 260; at least 420 wide, 480 when the width is left open.
namespace SettingsPageLayout {

constexpr qreal minimumWidth = 420;
constexpr qreal idealWidth = 480;
constexpr qreal minimumHeight = 260;

// The visible height of the screen (without panels and docks) less 110; 790 without a screen.
qreal maxIdealHeight(const QScreen *screen);

// The page's size for a proposal (either side may be left open). contentHeight gives the
// form's height at a width; it is asked only when the height is open and may be unset (no form).
QSizeF sizeThatFits(std::optional<qreal> proposedWidth, std::optional<qreal> proposedHeight,
                    const std::function<qreal(qreal width)> &contentHeight, qreal maxIdealHeight);

} // namespace SettingsPageLayout

// The one frame every settings tab lays its form in: the form scrolls when it is taller than
// the page, and the wheel scrolls it rather than changing the control under the pointer. Owned by the settings window's tab widget.
class SettingsPage final : public QScrollArea
{
    Q_OBJECT
public:
    // Takes ownership of form.
    explicit SettingsPage(QWidget *form, QWidget *parent = nullptr);

    QWidget *form() const { return widget(); }
    // The page's size with the width and height left open, read from the screen it is on now.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The page's height at a width, the height left open.
    int idealHeight(int width) const;
};
