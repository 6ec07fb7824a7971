#pragma once

#include "ChartTip.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <optional>

class TipOverlay;
class QWidget;

// Shows a tip beside the pointer for as long as the pointer is over a widget (its children
// included), following every movement; the tip is built by the caller's builder each time
// it is placed. Costs nothing while the pointer is elsewhere: it listens to the pointer only
// between entering and leaving the widget. A builder that returns nothing shows no tip.
//
// Made by attach(), a child of the target widget: owned by it and lives as long as it.
class HoverTip final : public QObject
{
    Q_OBJECT
public:
    using Builder = std::function<std::optional<ChartTipContent>()>;

    static HoverTip *attach(QWidget *target, Builder builder);

    // The pointer over the target in its coordinates; absent while the pointer is elsewhere.
    std::optional<QPointF> pointer() const { return m_pointer; }
    TipOverlay *overlay() const { return m_overlay; }
    // Rebuilds the tip now (call when the figures it shows change while it is up).
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HoverTip(QWidget *target, Builder builder);
    void track(QPointF pointer);
    void leave();

    QWidget *m_target;
    Builder m_builder;
    TipOverlay *m_overlay;
    std::optional<QPointF> m_pointer;
    bool m_listening = false;
};
