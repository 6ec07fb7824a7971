#pragma once

#include "ChartTip.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

class QPropertyAnimation;

// Shows a ChartTip beside the pointer over a host widget. The tip lives in the host's window,
// above every other widget there, so it draws over neighbouring cards and may reach beyond
// the host's own bounds; it ignores the pointer, so it never steals the hover that shows it.
// The card's top-left corner sits 14 px right of and 14 px below the pointer, with no
// clamping to the host or the window. It fades in and out.
//
// A child of the host: owned by it and lives as long as it. Hides itself when the host is
// hidden. GUI thread only.
class TipOverlay final : public QObject
{
    Q_OBJECT
public:
    static constexpr qreal kPointerOffset = 14;

    explicit TipOverlay(QWidget *host);
    ~TipOverlay() override;

    // Where the card's top-left corner goes for a pointer, both in host coordinates.
    static QPointF tipOrigin(QPointF pointer);

    // Builds or updates the tip with content and places it for pointer (host coordinates).
    void show(QPointF pointer, const ChartTipContent &content);
    void hide();
    bool isShown() const { return m_shown; }
    // The tip widget (a child of the host's window); null before the first show.
    ChartTip *tip() const { return m_tip; }

    // Off: tips appear and go without fading (tests, snapshots). Applies to every overlay.
    static void setAnimated(bool animated);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_host;
    QPointer<ChartTip> m_tip;
    QPointer<QPropertyAnimation> m_fade;
    bool m_shown = false;
};
