#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Keeps keyboard focus in an area (a page, a sheet) when the focused control goes away: a
// control of the area that is deleted, hidden or disabled while it has focus hands focus to the
// area's fallback control, not to the next control of the window's chain (the sidebar, or
// nothing, so that the next Tab starts over). This holds too when it went away while another
// window (a sheet) had focus: focus comes back to the fallback.
// Owned by its area; lives as long as the area.
class FocusKeeper final : public QObject
{
    Q_OBJECT
public:
    FocusKeeper(QWidget *area, QWidget *fallback);

    QWidget *fallback() const { return m_fallback; }
    bool contains(const QWidget *widget) const;
    // Gives focus to the fallback when it can take it; true when it did.
    bool handOver();

private:
    void focusChanged(QWidget *old, QWidget *now);
    void checkLost();

    QPointer<QWidget> m_area;
    QPointer<QWidget> m_fallback;
    // The last control of the area that had focus, and whether focus left the window from it.
    QPointer<QWidget> m_last;
    bool m_away = false;
    bool m_checkPending = false;
};
