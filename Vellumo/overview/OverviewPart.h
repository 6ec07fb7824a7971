#pragma once

#include <QWidget>

// A part of the overview page that redraws from the models: a burst of change signals is
// coalesced into one refresh on the next turn of the event loop. Subclasses connect their
// signals to schedule() and build their content in refresh(); they also refresh when the
// theme changes, since their colours come from it. Owned by the overview page (directly or
// through a card).
class OverviewPart : public QWidget
{
    Q_OBJECT
public:
    // Applies a pending refresh now (tests, snapshots).
    void flush();

protected:
    explicit OverviewPart(QWidget *parent);
    void schedule();
    virtual void refresh() = 0;

private:
    bool m_pending = false;
};
