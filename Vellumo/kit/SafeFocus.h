#pragma once

#include "ConfirmArming.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

class FocusKeeper;
class QAbstractButton;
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
// - Nothing confirms by accident (ConfirmArming): in the sheet's window, Return and Enter, and
//   Space or a click on a destructive button, act only once the window has been shown and active
//   for a second, and only for a key press or click that started since. Until then they do
//   nothing, as do the auto-repeat of a key held from before and a release without its press;
//   a click in that time does not focus the button either. Escape cancels at once.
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
    // Whether the sheet's window takes confirming keys and clicks now.
    bool armed() const;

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
    // Whether a confirming key or click reaching watched may act; false swallows it.
    bool keyMayAct(QObject *watched, QEvent *event);
    bool clickMayAct(QAbstractButton *button, QEvent *event);

    QPointer<QWidget> m_sheet;
    QPointer<QWidget> m_safe;
    FocusKeeper *m_keeper;
    QPointer<QAbstractButton> m_cancel;
    QList<QPointer<QAbstractButton>> m_destructive;
    // The last widget of the sheet that had focus, and whether the user put it on a destructive
    // button (kept while the window is inactive, so it comes back there).
    QPointer<QWidget> m_previous;
    QPointer<QAbstractButton> m_userChosen;
    // A Tab key press of the user is being handled in the sheet.
    bool m_tabKey = false;
    ConfirmArming m_arming;
    // Confirming keys whose press started while armed, and the destructive button a press of
    // the mouse started on while armed: only their repeats and releases act.
    QSet<int> m_armedKeys;
    QPointer<QAbstractButton> m_armedClick;
};
