/*
 * Draws a tinted panel that asks for Full Disk Access and shows or hides itself as the model
 * changes. The buttons only call the model or open the settings; visibility is decided in one
 * place, follow(), which runs once at construction and again on each change of the two model
 * properties it depends on. Theme changes take a separate path that restyles just the main button.
 */
#include "AccessBanner.h"

#include "ChartPalette.h"
#include "Model.h"
#include "Permissions.h"
#include "Style.h"
#include "Symbols.h"
#include "ThemeStore.h"
#include "UrlOpener.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

AccessBanner::AccessBanner(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    // The fixed vertical policy keeps the banner at its natural height, so spare room in the
    // host's layout goes to other widgets.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const QColor orange = Style::color(Style::Color::orange);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    auto *icon = new QLabel(this);
    icon->setPixmap(Symbols::pixmap(VELLUMO_SYMBOL("lock.shield"), 22, orange, devicePixelRatioF()));
    icon->setFixedSize(22, 22);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(Style::plainLabel(tr("Allow Full Disk Access for complete results"), Style::font(13, Style::Weight::semibold),
                                        Style::color(Style::Color::primaryText), this));
    auto *body = Style::plainLabel(tr("macOS hides Trash, device backups, Mail, and some app data until you allow it. "
                                      "In System Settings › Privacy & Security › Full Disk Access, turn on Vellumo, "
                                      "then choose Quit & Reopen. Vellumo only reads sizes; nothing leaves your Mac."),
                                   Style::font(11), Style::color(Style::Color::secondaryText), this);
    body->setWordWrap(true);
    column->addWidget(body);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    m_open = new QPushButton(tr("Open Privacy Settings"), this);
    m_check = new QPushButton(tr("Check again"), this);
    m_notNow = new QPushButton(tr("Not now"), this);
    for (QPushButton *b : {m_open, m_check, m_notNow}) {
        b->setFont(Style::font(11));
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
    }
    m_notNow->setFlat(true);
    m_notNow->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 3px 6px; }")
                                .arg(Style::css(Style::color(Style::Color::secondaryText))));
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addLayout(column, 1);

    connect(m_open, &QPushButton::clicked, this, &AccessBanner::openPrivacySettings);
    // Uses the same choice as openPrivacySettings(): the environment's hook if set, else the
    // settings link. With neither available a click could do nothing, so the button is hidden.
    m_open->setHidden(!m_model.environment().openFullDiskAccessSettings
                      && !UrlOpener::canOpen(Permissions::fullDiskAccessSettingsURL()));
    connect(m_check, &QPushButton::clicked, this, [this] { m_model.refreshAccess(); });
    connect(m_notNow, &QPushButton::clicked, this, &AccessBanner::dismiss);
    connect(&model, &AppModel::hasFullDiskAccessChanged, this, &AccessBanner::follow);
    connect(&model, &AppModel::accessBannerDismissedChanged, this, &AccessBanner::follow);
    connect(&ThemeStore::shared(), &ThemeStore::themeChanged, this, &AccessBanner::recolour);
    // Both calls come after the buttons exist, since recolour() styles m_open. They set the
    // initial state, as the signals only report later changes.
    recolour();
    follow();
}

bool AccessBanner::shouldShow(const AppModel &model)
{
    return !model.hasFullDiskAccess() && !model.accessBannerDismissed();
}

void AccessBanner::openPrivacySettings()
{
    // The environment's hook takes precedence, and the link is not tried after it.
    if (m_model.environment().openFullDiskAccessSettings)
        m_model.environment().openFullDiskAccessSettings();
    else
        UrlOpener::open(Permissions::fullDiskAccessSettingsURL());
}

// Does not hide the widget itself. The model's change signal reaches follow(), so each banner
// connected to the same model disappears together.
void AccessBanner::dismiss() { m_model.setAccessBannerDismissed(true); }

void AccessBanner::follow()
{
    // Without a parent yet, showing would open a window of its own; the host shows it.
    const bool show = shouldShow(m_model);
    // Hiding is applied with or without a parent; only showing has to wait for one.
    if (parentWidget() || !show)
        setVisible(show);
}

void AccessBanner::recolour()
{
    // A bordered prominent button in the theme's accent, its label in black.
    const QColor accent = Dashboard::accent();
    // darker(115) divides the accent's brightness by 1.15 for the pressed state. The other colours
    // are set at construction and do not follow the theme here.
    m_open->setStyleSheet(QStringLiteral("QPushButton { color: black; background: %1; border: none; border-radius: 5px;"
                                         " padding: 3px 10px; } QPushButton:pressed { background: %2; }")
                              .arg(Style::css(accent), Style::css(accent.darker(115))));
}

void AccessBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    // An 8% orange fill lets the host's background show through.
    p.fillPath(shape, Style::withOpacity(Style::color(Style::Color::orange), 0.08));
}
