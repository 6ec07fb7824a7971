#pragma once

#include "Model.h"
#include "ShellServices.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <chrono>

class QLabel;
class QPushButton;
class QToolButton;
class QPropertyAnimation;

// The card of one notice: icon, title, detail, action, close.
class ToastView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 520;

    ToastView(const Toast &toast, const QColor &tint, QWidget *parent = nullptr);
    QString titleText() const;
    QString detailText() const;
    QPushButton *actionButton() const { return m_action; }
    QToolButton *closeButton() const { return m_close; }
    // The card's size for its texts: at most kMaxWidth wide, the title wrapping inside.
    QSize preferredSize() const;

signals:
    void dismissRequested();
    void hoverChanged(bool hovering);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QColor m_tint;
    QLabel *m_title = nullptr;
    QLabel *m_detail = nullptr;
    QPushButton *m_action = nullptr;
    QToolButton *m_close = nullptr;
};

// Shows the model's toast over the bottom of its host, 56 points above the bottom edge (higher
// where it would cover a button there), and clears it after its delay; the count pauses while the pointer is over the card and starts
// afresh when it leaves. A newer notice replaces an older one.
class ToastOverlay final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal fade READ fade WRITE setFade)
public:
    static constexpr int kBottomPadding = 56;

    ToastOverlay(AppModel &model, const ShellServices &services, QWidget *host);

    // Sets the model's toast to none and the hover flag to false.
    void dismiss();
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);
    ToastView *card() const { return m_card; }
    bool countingDown() const { return m_timer.isActive(); }
    // Without animations the card appears and goes at once (tests, snapshots).
    void setAnimated(bool animated) { m_animated = animated; }
    // Shorter delays (tests).
    void setDelays(std::chrono::milliseconds success, std::chrono::milliseconds warning);

    qreal fade() const { return m_fade; }
    void setFade(qreal fade);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void toastChanged();
    void restartCountdown();
    void place(bool animated, bool entering);
    QRect targetGeometry() const;
    // Where the window's push buttons show, in the host's coordinates.
    QList<QRect> shownButtons() const;

    AppModel &m_model;
    const ShellServices &m_services;
    QPointer<QWidget> m_host;
    QPointer<ToastView> m_card;
    QUuid m_shownId;
    bool m_hovering = false;
    bool m_animated = true;
    QTimer m_timer;
    QUuid m_timerId;
    std::chrono::milliseconds m_successDelay;
    std::chrono::milliseconds m_warningDelay;
    // While moving, the card is drawn from a picture of it, faded.
    QPixmap m_picture;
    qreal m_fade = 1.0;
    QPropertyAnimation *m_slideAnimation = nullptr;
    QPropertyAnimation *m_fadeAnimation = nullptr;
};
