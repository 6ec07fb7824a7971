#pragma once

#include "ConfirmArming.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

class FocusKeeper;
class QAbstractButton;
class QKeyEvent;
class QTimer;
class QWidget;

// The focus rule of every sheet and window that can remove, uninstall or quit something.
// - Its destructive buttons take keyboard focus only from the user: a click, a Tab pressed on
//   a live control of the sheet, or the window getting back the focus the user left there.
//   Focus Qt hands out by itself (on opening, or to the next control in the chain) goes to the
//   safe default instead.
// - A control that is disabled, hidden or deleted while it has focus hands focus to the safe
//   default (FocusKeeper).
// - The safe default takes focus when the sheet is shown.
// - A focused Cancel takes Return as well as Space.
// - Nothing changes by accident (ConfirmArming): until the sheet's window has been shown and
//   active for a second, no key and no click changes anything in it (ticks, choices, rows,
//   buttons); Escape, Tab and a click on Cancel act at once. A destructive button that is shown
//   or enabled later waits a second of its own, and so do Return and Enter (but on a focused
//   Cancel) while it waits.
//   After that, only a key press or click that started since acts: a key held from before does
//   nothing, nor do its repeats and its release. A press of a key that comes with the same time
//   as that key's release is a repeat, whether or not it says so (X repeats a held key as a
//   release and a press, and the flag on them is not reliable).
// - While a destructive button of the shown window cannot act, it is drawn disabled, and redrawn
//   as it is when its second is over. Only its drawing changes: whether it is enabled stays the
//   sheet's to say (an enabled one keeps focus, a disabled one stays disabled).
// Owned by the sheet it guards; lives as long as the sheet.
class SafeFocus final : public QObject
{
    Q_OBJECT
public:
    // Guards every widget inside sheet. safeDefault is where focus goes when the sheet hands it
    // out (Cancel, or a control where Space and Return do nothing harmful).
    SafeFocus(QWidget *sheet, QWidget *safeDefault);

    // A button that removes, deletes, uninstalls or quits.
    void addDestructive(QAbstractButton *button);
    // The sheet's Cancel: a focused Cancel takes Return too.
    void setCancel(QAbstractButton *button);
    QWidget *safeDefault() const { return m_safe; }

    // The guard of sheet, if it has one.
    static SafeFocus *of(const QWidget *sheet);
    // Whether the sheet's window takes keys and clicks now.
    bool armed() const;
    // Whether a click or Space on button acts now: the window is armed and the button has been
    // shown and enabled for a second of it.
    bool armed(const QAbstractButton *button) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusChanged(QWidget *old, QWidget *now);
    bool inSheet(const QWidget *widget) const;
    bool isDestructive(const QWidget *widget) const;
    bool userMoved(QAbstractButton *button, int reason) const;
    void handToSafeDefault();
    // Shown or activated again, hidden or deactivated: the second counts anew.
    void rearm();
    // A destructive button shown or enabled while the window is in front: its own second.
    void rearm(QAbstractButton *button);
    // Whether a key or click reaching watched may act; false swallows it.
    bool keyMayAct(QObject *watched, QEvent *event);
    bool clickMayAct(QAbstractButton *button, QEvent *event);
    bool pointerMayAct(QWidget *widget, QEvent *event);
    // Whether a key press starting now on widget may act.
    bool pressMayStart(int key, const QWidget *widget) const;
    bool isRepeat(const QKeyEvent *key) const;
    bool allDestructiveArmed() const;
    // Paints a destructive button that cannot act yet as a disabled one.
    void paintHeld(QAbstractButton *button, QEvent *event);
    // Redraws the destructive buttons once their second is over.
    void scheduleRedraw();

    QPointer<QWidget> m_sheet;
    QPointer<QWidget> m_safe;
    FocusKeeper *m_keeper;
    QPointer<QAbstractButton> m_cancel;
    struct Destructive {
        QPointer<QAbstractButton> button;
        ConfirmArming arming;
    };
    QList<Destructive> m_destructive;
    // The last widget of the sheet that had focus, and whether the user put it on a destructive
    // button (kept while the window is inactive, so it comes back there).
    QPointer<QWidget> m_previous;
    QPointer<QAbstractButton> m_userChosen;
    // A Tab key press of the user is being handled in the sheet.
    bool m_tabKey = false;
    ConfirmArming m_arming;
    // Keys whose press started while it could act, the destructive button a press of the mouse
    // started on while armed, and whether the last press of the mouse elsewhere in the window
    // started while armed: only their repeats and releases act.
    QSet<int> m_armedKeys;
    QPointer<QAbstractButton> m_armedClick;
    bool m_pressArmed = false;
    // The time of each key's last release, as the window system gave it (0: none given).
    QHash<int, quint64> m_released;
    QTimer *m_redraw;
};
