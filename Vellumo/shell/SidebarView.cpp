/*
 * Builds the main window's left column once, then keeps it current by pushing state into its child
 * widgets. Clicks go out to the model or to a service hook, and the visible change comes back
 * through a signal or observer and a refresh method. The page rows follow the model's page; the
 * tiles follow storage, Trash and alert-rule changes through a deferred refresh; a theme change
 * recolours the accents and refreshes the tiles too. Buttons and tiles paint themselves from the
 * values last given to them. The model and the services are held by reference, so both must
 * outlive the view.
 */
#include "SidebarView.h"

#include "Brand.h"
#include "ByteCountFormatter.h"
#include "ChildLookup.h"
#include "FeedbackSettings.h"
#include "Style.h"
#include "Symbols.h"
#include "Toast.h"
#include "UrlOpener.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// The symbol of each page row.
QString rowSymbol(Page page)
{
    // There is no default label, so a compiler that checks enum switches can point out a page
    // without a symbol. A value outside the enum gets an empty name.
    switch (page) {
    case Page::overview:
        return VELLUMO_SYMBOL("square.grid.2x2");
    case Page::activity:
        return VELLUMO_SYMBOL("waveform.path.ecg");
    case Page::applications:
        return VELLUMO_SYMBOL("app.badge");
    case Page::cleanup:
        return VELLUMO_SYMBOL("sparkles");
    case Page::explorer:
        return VELLUMO_SYMBOL("folder");
    case Page::large:
        return VELLUMO_SYMBOL("chart.bar.xaxis");
    case Page::find:
        return VELLUMO_SYMBOL("magnifyingglass");
    }
    return QString();
}

// Filling a path neither uses nor changes the painter's pen and brush, so callers can mix this
// with their own drawing without restoring anything.
void fillRounded(QPainter &p, const QRectF &rect, qreal radius, const QColor &color)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, color);
}

} // namespace

namespace SidebarStatusTiles {

// Leaves the decision to StorageAlerts, so the tile holds no second copy of the limit arithmetic.
bool isPastAlertLimit(const StorageAlertRule &rule, qint64 capacity, qint64 available)
{
    return StorageAlerts::isTriggered(rule, capacity, available);
}

// The disabled case comes first, so a switched-off rule shows Off however little space is left.
// Low is a fixed orange, while Off and On take the theme's accent.
TileState alertTile(const StorageAlertRule &rule, qint64 capacity, qint64 available, const QColor &accent)
{
    if (!rule.enabled)
        return {VELLUMO_SYMBOL("bell"), accent, QStringLiteral("Off"),
                QCoreApplication::translate("SidebarView", "Get notified when storage runs low. Click to set up.")};
    // The rule summary lands in the middle of a sentence, so it has to read well after "when your
    // Mac is". On and Low share this text.
    const QString tip = QCoreApplication::translate("SidebarView", "Alerts you when your Mac is %1. Click to change.").arg(StorageAlerts::ruleSummary(rule));
    if (isPastAlertLimit(rule, capacity, available))
        return {VELLUMO_SYMBOL("exclamationmark.triangle.fill"), Style::color(Style::Color::orange), QStringLiteral("Low"), tip};
    return {VELLUMO_SYMBOL("bell"), accent, QStringLiteral("On"), tip};
}

// An absent size and a size of zero differ: without a size the tile shows a dash, while 0 is
// formatted as a size and described as an empty Trash. The readable flag matters only when there
// is no size, where it chooses between "Measuring…" and the access hint.
TileState trashTile(std::optional<qint64> trashBytes, bool trashReadable)
{
    const QColor tint = Style::color(Style::Color::purple);
    if (trashBytes)
        return {VELLUMO_SYMBOL("trash"), tint, ByteCountFormatter::file(*trashBytes), trashDetail(*trashBytes)};
    return {VELLUMO_SYMBOL("trash"), tint, QStringLiteral("—"),
            trashReadable ? QCoreApplication::translate("SidebarView", "Measuring…") : QCoreApplication::translate("SidebarView", "Needs Full Disk Access to measure.")};
}

QString trashDetail(qint64 bytes)
{
    // Zero and negative sizes both count as empty, so the tooltip does not offer to free nothing.
    if (bytes < 1)
        return QCoreApplication::translate("SidebarView", "The Trash is empty.");
    return QCoreApplication::translate("SidebarView", "Empty the Trash in Finder to free %1. Click to open it.").arg(ByteCountFormatter::file(bytes));
}

} // namespace SidebarStatusTiles

// ---- SidebarButton ----

SidebarButton::SidebarButton(Kind kind, const QString &symbol, const QString &title, QWidget *parent)
    : FocusRingButton(parent), m_kind(kind), m_symbol(symbol), m_accent(ThemeColors::fallback().accent)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    // The button can be reached with Tab, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    if (kind == Kind::link)
        setFont(Style::font(11, Style::Weight::semibold));
    else
        setFont(Style::font(13, Style::Weight::medium));
    // The width from sizeHint is just a starting point, since the row stretches with its column;
    // the height is taken from it exactly.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarButton::setSelected(bool selected)
{
    // refreshSelection calls this on each page row, so the early return limits repainting to the
    // rows whose state changed.
    if (m_selected == selected)
        return;
    m_selected = selected;
    // The selection is otherwise just painted, so the description is what tells assistive
    // technology about it.
    setAccessibleDescription(selected ? tr("Selected") : QString());
    update();
}

// A link uses the accent for its background, symbols and text, a page row for its selection dot
// alone, and the settings row paints nothing with it.
void SidebarButton::setAccent(const QColor &accent)
{
    m_accent = accent;
    update();
}

QSize SidebarButton::sizeHint() const
{
    // The minimum of 20 is the symbol's frame, which a small font must not squeeze. With a font
    // height of 16 a link is 16 + 20 = 36 high and a row is 20 + 18 = 38.
    const QFontMetrics m(font());
    if (m_kind == Kind::link)
        return QSize(200, m.height() + 20);
    return QSize(200, qMax(20, m.height()) + 18);
}

void SidebarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    p.setFont(font());
    const QFontMetrics m(font());

    if (m_kind == Kind::link) {
        fillRounded(p, bounds, 8, Style::withOpacity(m_accent, 0.09));
        const qreal x0 = 8;
        const int sym = 13;
        p.drawPixmap(QPointF(x0, (height() - sym) / 2.0), Symbols::pixmap(m_symbol, sym, m_accent, devicePixelRatioF()));
        p.setPen(m_accent);
        // The title starts at 8 + 13 + 8 = 29. The room for the trailing symbol is taken off even
        // when there is none, so a link 246 wide leaves 246 - 29 - 8 - 9 - 8 = 192 for the title.
        const qreal textX = x0 + sym + 8;
        const int trailing = 9;
        const QRectF textRect(textX, 0, width() - textX - 8 - trailing - 8, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, m.elidedText(text(), Qt::ElideRight, int(textRect.width())));
        if (!m_trailingSymbol.isEmpty())
            p.drawPixmap(QPointF(width() - 8 - trailing, (height() - trailing) / 2.0),
                         Symbols::pixmap(m_trailingSymbol, trailing, m_accent, devicePixelRatioF()));
        paintFocusRing(p, bounds, 8);
        return;
    }

    // Only page rows can look selected; setSelected on another kind changes the description but
    // not the painting.
    const bool selected = m_kind == Kind::page && m_selected;
    if (selected)
        fillRounded(p, bounds, 10, Style::white(0.09));
    else if (underMouse())
        fillRounded(p, bounds, 10, Style::white(0.04));
    paintFocusRing(p, bounds, 10);
    const QColor fg = selected ? Style::white(1.0) : Style::white(0.5);
    const qreal x0 = 14;
    const int sym = 16;
    // The symbol sits centred in a 20-point frame.
    p.drawPixmap(QPointF(x0 + (20 - sym) / 2.0, (height() - sym) / 2.0), Symbols::pixmap(m_symbol, sym, fg, devicePixelRatioF()));
    const qreal textX = x0 + 20 + 12;
    // This is the right edge of the space still free, and it moves left as trailing parts are
    // placed. In a selected row 274 wide it starts at 260, the dot takes 255 to 260, and 243
    // remains; with the title starting at 46, that leaves 197 for the text.
    qreal right = width() - 14;
    if (selected) {
        // Without this the dot would get an outline in the current pen. The pen is set again
        // before any text is drawn.
        p.setPen(Qt::NoPen);
        p.setBrush(m_accent);
        p.drawEllipse(QRectF(right - 5, (height() - 5) / 2.0, 5, 5));
        right -= 5 + 12;
    }
    if (!m_trailingText.isEmpty()) {
        const QFont small = Style::font(11, Style::Weight::regular, Style::Design::rounded);
        const QFontMetrics sm(small);
        const int w = sm.horizontalAdvance(m_trailingText);
        p.setFont(small);
        p.setPen(Style::white(0.3));
        p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, m_trailingText);
        right -= w + 12;
        // The title below is elided with the metrics of the button's own font, so it must be drawn
        // in that font and not in the small one.
        p.setFont(font());
    }
    p.setPen(fg);
    // A long trailing text can push the free edge left of the title's start; the width then stops
    // at zero instead of going negative.
    const QRectF textRect(textX, 0, qMax<qreal>(0, right - textX), height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, m.elidedText(text(), Qt::ElideRight, int(textRect.width())));
}

// ---- FocusRingButton ----

// ---- StatusTile ----

StatusTile::StatusTile(const QString &title, QWidget *parent) : FocusRingButton(parent)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatusTile::setState(const TileState &state)
{
    m_state = state;
    setToolTip(state.toolTip);
    // The value is painted by hand, so it is repeated here for assistive technology, for example
    // "Off. Get notified when storage runs low. Click to set up."
    setAccessibleDescription(state.value + QStringLiteral(". ") + state.toolTip);
    update();
}

QSize StatusTile::sizeHint() const
{
    // The fonts and gaps must match those in paintEvent, or the value line is clipped. With line
    // heights of 14 and 17 the tile is 10 + 14 + 4 + 17 + 10 = 55 high.
    const QFontMetrics title(Style::font(11, Style::Weight::medium));
    const QFontMetrics value(Style::figures(14, Style::Weight::semibold));
    return QSize(120, 10 + title.height() + 4 + value.height() + 10);
}

void StatusTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    fillRounded(p, bounds, 10, Style::white(underMouse() ? 0.06 : 0.04));
    paintFocusRing(p, bounds, 10);
    const QFont titleFont = Style::font(11, Style::Weight::medium);
    const QFont valueFont = Style::figures(14, Style::Weight::semibold);
    const QFontMetrics tm(titleFont);
    const QFontMetrics vm(valueFont);
    const qreal x = 12;
    qreal y = 10;
    const int sym = 12;
    // The symbol is centred on the title line, not on the tile: a line height of 14 puts a 12-high
    // symbol 1 below the line's top.
    p.drawPixmap(QPointF(x, y + (tm.height() - sym) / 2.0), Symbols::pixmap(m_state.symbol, sym, m_state.tint, devicePixelRatioF()));
    p.setFont(titleFont);
    p.setPen(m_state.tint);
    const qreal textX = x + sym + 5;
    p.drawText(QRectF(textX, y, width() - textX - 12, tm.height()), Qt::AlignVCenter | Qt::AlignLeft,
               tm.elidedText(text(), Qt::ElideRight, int(width() - textX - 12)));
    // Moves down to the value line; with a title height of 14 that is 10 + 14 + 4 = 28.
    y += tm.height() + 4;
    p.setFont(valueFont);
    p.setPen(Style::white(0.85));
    p.drawText(QRectF(x, y, width() - 2 * x, vm.height()), Qt::AlignVCenter | Qt::AlignLeft,
               vm.elidedText(m_state.value, Qt::ElideRight, int(width() - 2 * x)));
}

// ---- SidebarView ----

SidebarView::SidebarView(AppModel &model, const ShellServices &services, const QString &versionText, QWidget *parent)
    : QWidget(parent), m_model(model), m_services(services)
{
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_StyledBackground, false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);

    // Brand header.
    auto *brand = new QHBoxLayout;
    brand->setSpacing(10);
    brand->setContentsMargins(0, 4, 0, 0);
    auto *logo = new QLabel(this);
    // The logo is scaled in device pixels and then tagged with the ratio, so it keeps its 80-point
    // size and stays sharp. At a ratio of 2 it is fitted into 160 by 160 pixels.
    const qreal dpr = devicePixelRatioF();
    QPixmap logoPixmap = QPixmap::fromImage(Brand::logo()).scaled(QSize(80, 80) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    logoPixmap.setDevicePixelRatio(dpr);
    logo->setPixmap(logoPixmap);
    logo->setFixedSize(80, 80);
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(QString());
    brand->addWidget(logo);
    auto *name = Style::plainLabel(QStringLiteral("Vellumo"), Style::font(20, Style::Weight::semibold, Style::Design::rounded),
                                   Style::white(1.0), this);
    name->setWordWrap(true);
    brand->addWidget(name, 1);
    column->addLayout(brand);

    auto *caption = Style::plainLabel(tr("YOUR SPACE, SIMPLIFIED"),
                                      Style::font(9, Style::Weight::medium, Style::Design::monospaced), Style::white(0.35), this);
    QFont captionFont = caption->font();
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    caption->setFont(captionFont);
    column->addWidget(caption);

    // Page rows and the settings row.
    auto *nav = new QVBoxLayout;
    nav->setSpacing(4);
    // Rows are appended in the order of Pages::all(), and both pageRow and refreshSelection rely
    // on a row having the same index as its page.
    for (const Page page : Pages::all()) {
        auto *button = new SidebarButton(SidebarButton::Kind::page, rowSymbol(page), Pages::title(page), this);
        // The click changes just the model. The row becomes selected when pageChanged leads to
        // refreshSelection, so page changes made elsewhere look the same.
        connect(button, &QAbstractButton::clicked, this, [this, page] { m_model.setPage(page); });
        nav->addWidget(button);
        m_pageRows << button;
    }
    m_settingsRow = new SidebarButton(SidebarButton::Kind::settings, VELLUMO_SYMBOL("gearshape"), QStringLiteral("Settings"), this);
    // This is painted text and installs no shortcut.
    m_settingsRow->setTrailing(tr("Ctrl+,"));
    m_settingsRow->setToolTip(tr("Storage alerts, Smart Clean, themes, and feedback"));
    // The hook is looked up through the reference at click time, so one assigned after
    // construction is still the one called.
    connect(m_settingsRow, &QAbstractButton::clicked, this, [this] { m_services.openSettings(SettingsPane::current); });
    nav->addWidget(m_settingsRow);
    column->addLayout(nav);

    // Status tiles.
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    m_alertTile = new StatusTile(tr("Alert"), this);
    m_trashTile = new StatusTile(tr("Trash"), this);
    connect(m_alertTile, &QAbstractButton::clicked, this, [this] { m_services.openSettings(SettingsPane::general); });
    connect(m_trashTile, &QAbstractButton::clicked, this, [] { Toast::openTrash(); });
    tiles->addWidget(m_alertTile, 1);
    tiles->addWidget(m_trashTile, 1);
    column->addLayout(tiles);

    // The stretch takes the spare height, which keeps the footer card and the version line at the
    // bottom.
    column->addStretch(1);

    // Footer card.
    auto *card = new QWidget(this);
    // paintEvent finds the card by this name to draw its background, so the two strings must stay
    // equal.
    card->setObjectName(QStringLiteral("footerCard"));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(14, 14, 14, 14);
    cardColumn->setSpacing(9);
    // Starts without text, because refreshTheme at the end of the constructor draws the title as a
    // pixmap.
    m_footerTitle = Style::plainLabel(QString(), Style::font(12, Style::Weight::medium), ThemeColors::fallback().accent, card);
    cardColumn->addWidget(m_footerTitle);
    auto *promise = Style::plainLabel(tr("Your files stay on your Mac.\nYou decide what goes."), Style::font(11),
                                      Style::white(0.4), card);
    cardColumn->addWidget(promise);
    m_donation = new SidebarButton(SidebarButton::Kind::link, VELLUMO_SYMBOL("cup.and.saucer.fill"), tr("Buy me a coffee"), card);
    m_donation->setTrailingSymbol(VELLUMO_SYMBOL("arrow.up.right"));
    m_donation->setToolTip(tr("Support Vellumo — opens Buy Me a Coffee in your browser"));
    m_donation->setAccessibleDescription(tr("Opens Orrenby’s Buy Me a Coffee page in your browser"));
    connect(m_donation, &QAbstractButton::clicked, this, [this] {
        UrlOpener::open(m_services.donationUrl);
    });
    cardColumn->addWidget(m_donation);
    // Visibility is decided once, here, although the click reads the URL afresh. A hidden widget
    // takes no space in the layout, so the card closes up around it.
    m_donation->setHidden(!UrlOpener::canOpen(m_services.donationUrl));
    m_feedback = new SidebarButton(SidebarButton::Kind::link, VELLUMO_SYMBOL("bubble.left.and.text.bubble.right"),
                                   tr("Feedback & contact"), card);
    m_feedback->setTrailingSymbol(VELLUMO_SYMBOL("gearshape"));
    m_feedback->setToolTip(feedbackToolTip(m_services.feedbackReach));
    connect(m_feedback, &QAbstractButton::clicked, this, [this] { m_services.openSettings(SettingsPane::feedback); });
    cardColumn->addWidget(m_feedback);
    column->addWidget(card);

    m_version = Style::plainLabel(QStringLiteral("VELLUMO  /  ") + versionText, Style::font(9, Style::Weight::regular, Style::Design::monospaced),
                                  Style::white(0.25), this);
    column->addWidget(m_version);

    connect(&m_model, &AppModel::pageChanged, this, &SidebarView::refreshSelection);
    // The tiles follow several properties; bursts become one refresh.
    const auto scheduleTiles = [this] {
        // The first change sets the flag and queues one refresh; later ones return here until it
        // has run. If capacity and free space change in the same handler, the tiles are rebuilt
        // once, from the final values. The flag is a member, so the copies of this lambda held by
        // the connections share it.
        if (m_tilesPending)
            return;
        m_tilesPending = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the refresh, so that a change arriving during it queues another pass
            // instead of being lost.
            m_tilesPending = false;
            refreshTiles();
        });
    };
    connect(&m_model, &AppModel::capacityChanged, this, scheduleTiles);
    connect(&m_model, &AppModel::availableChanged, this, scheduleTiles);
    connect(&m_model, &AppModel::trashBytesChanged, this, scheduleTiles);
    connect(&m_model, &AppModel::trashReadableChanged, this, scheduleTiles);
    m_services.observeStorageAlertRule(this, scheduleTiles);
    m_services.observeTheme(this, [this] { refreshTheme(); });

    // These first calls need all the widgets above to exist. refreshTheme also fills the tiles,
    // and refreshSelection marks the starting page, for which no change signal has reached this
    // view.
    refreshTheme();
    refreshSelection();
}

SidebarButton *SidebarView::pageRow(Page page) const
{
    // A page that is not listed gives -1 and so a null pointer, which callers have to expect.
    const qsizetype i = Pages::all().indexOf(page);
    return i >= 0 && i < m_pageRows.size() ? m_pageRows.at(i) : nullptr;
}

QString SidebarView::feedbackToolTip(const ShellServices::FeedbackReach &reach)
{
    QStringList channels;
    if (reach.x)
        channels << QStringLiteral("X");
    if (reach.discord)
        channels << QStringLiteral("Discord");
    if (reach.email)
        channels << tr("email");
    // Stays empty when there are no channels, which the two returns below test for. Discord and
    // email with a sending form give "Send feedback or contact us on Discord or email"; without
    // the form, "Contact us on Discord or email".
    QString list;
    if (channels.size() == 1)
        list = channels[0];
    else if (channels.size() == 2)
        list = tr("%1 or %2").arg(channels[0], channels[1]);
    else if (channels.size() == 3)
        list = tr("%1, %2, or %3").arg(channels[0], channels[1], channels[2]);
    if (reach.sends)
        return list.isEmpty() ? tr("Send feedback") : tr("Send feedback or contact us on %1").arg(list);
    return list.isEmpty() ? FeedbackSettings::notConnectedNote(false) : tr("Contact us on %1").arg(list);
}

QString SidebarView::versionLine() const { return m_version->text(); }

void SidebarView::refreshSelection()
{
    const Page current = m_model.page();
    for (qsizetype i = 0; i < m_pageRows.size(); ++i)
        m_pageRows.at(i)->setSelected(Pages::all().at(i) == current);
}

void SidebarView::refreshTiles()
{
    // The theme is asked again on each refresh, so a tile rebuilt for a storage change also has
    // the current accent.
    const QColor accent = m_services.theme().accent;
    m_alertTile->setState(SidebarStatusTiles::alertTile(m_services.storageAlertRule(), m_model.capacity(), m_model.available(), accent));
    m_trashTile->setState(SidebarStatusTiles::trashTile(m_model.trashBytes(), m_model.trashReadable()));
}

void SidebarView::refreshTheme()
{
    const QColor accent = m_services.theme().accent;
    // The const view keeps the loop from detaching the implicitly shared list.
    for (SidebarButton *row : std::as_const(m_pageRows))
        row->setAccent(accent);
    m_settingsRow->setAccent(accent);
    m_donation->setAccent(accent);
    m_feedback->setAccent(accent);
    // The footer title: a leaf and the line, both in the accent colour.
    const QFont f = Style::font(12, Style::Weight::medium);
    const QString text = tr("Made for a lighter Mac");
    const QFontMetrics m(f);
    const qreal dpr = devicePixelRatioF();
    const int sym = 13;
    // The size is worked out in logical units and multiplied by the ratio. A text 140 wide and 15
    // high gives 13 + 6 + 140 + 2 = 161 by 15, or 322 by 30 pixels at a ratio of 2.
    QPixmap pm(QSize(sym + 6 + m.horizontalAdvance(text) + 2, qMax(sym, m.height())) * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap's contents are undefined until it is filled.
    pm.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the label takes its copy of the pixmap.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const int h = qMax(sym, m.height());
        p.drawPixmap(QPointF(0, (h - sym) / 2.0), Symbols::pixmap(VELLUMO_SYMBOL("leaf"), sym, accent, dpr));
        p.setFont(f);
        p.setPen(accent);
        p.drawText(QRectF(sym + 6, 0, m.horizontalAdvance(text) + 2, h), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    m_footerTitle->setPixmap(pm);
    // The title is now an image, so its words have to be supplied separately.
    m_footerTitle->setAccessibleName(text);
    refreshTiles();
}

void SidebarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Style::black(0.13));
    // The card is a direct child, so its geometry is already in this widget's coordinates. A
    // parent paints before its children, which puts this background beneath the card's labels and
    // links.
    if (QWidget *card = ChildLookup::find<QWidget>(this, QStringLiteral("footerCard")))
        fillRounded(p, QRectF(card->geometry()), 12, Style::white(0.035));
}
