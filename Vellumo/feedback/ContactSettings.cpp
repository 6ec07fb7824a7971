/*
 * Turns the build's links into the rows of a settings page. ContactLinks gathers the values,
 * contactRows and donationRows turn those present into row data, and the ContactSettings
 * constructor makes a ContactRow for each. The page is built once and does not follow later
 * changes to the links; theme changes just repaint the rows.
 */
#include "ContactSettings.h"

#include "BuildLinks.h"
#include "Feedback.h"
#include "SettingsForm.h"
#include "Style.h"
#include "Symbols.h"
#include "ThemePaint.h"
#include "ThemeStore.h"
#include "UrlOpener.h"

#include <QPainter>
#include <QVBoxLayout>

ContactLinks ContactLinks::fromBuild()
{
    return {BuildLinks::socialProfile(), BuildLinks::socialHandle(), BuildLinks::community(), BuildLinks::supportEmail(),
            BuildLinks::donation()};
}

std::optional<QUrl> ContactLinks::mailTo() const
{
    // The subject is fixed and the body empty. The result can be empty even with an address, when
    // AppLinks makes no link from it, and contactRows then leaves the e-mail row out.
    return supportEmail ? AppLinks::mailLink(*supportEmail, QStringLiteral("Vellumo"), QString()) : std::nullopt;
}

QList<ContactRowData> ContactSettings::contactRows(const ContactLinks &links)
{
    QList<ContactRowData> rows;
    // A build without a valid profile link leaves the row out rather than offer a dead link.
    if (links.socialProfile)
        rows << ContactRowData{VELLUMO_SYMBOL("at"), tr("X (Twitter)"), QStringLiteral("@") + links.socialHandle,
                               *links.socialProfile};
    if (links.community)
        rows << ContactRowData{VELLUMO_SYMBOL("bubble.left.and.bubble.right"), tr("Discord"), tr("Join the community"),
                               *links.community};
    // Tests the finished link rather than the address, so the row appears just when there is
    // something to open. A link implies an address, which makes the dereference of supportEmail
    // valid.
    if (const std::optional<QUrl> mail = links.mailTo())
        rows << ContactRowData{VELLUMO_SYMBOL("envelope"), tr("Email"), *links.supportEmail, *mail};
    return rows;
}

QList<ContactRowData> ContactSettings::donationRows(const ContactLinks &links)
{
    if (!links.donation)
        return {};
    return {ContactRowData{VELLUMO_SYMBOL("cup.and.saucer.fill"), tr("Buy me a coffee"), tr("Support Vellumo"),
                           *links.donation}};
}

// Copies the data but keeps a reference to the theme store, which must outlive the row.
ContactRow::ContactRow(const ContactRowData &data, ThemeStore &themes, QWidget *parent)
    : FocusRingButton(parent), m_data(data), m_themes(themes)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(data.title);
    setToolTip(data.url.toDisplayString().toHtmlEscaped());
    connect(this, &QAbstractButton::clicked, this, [this] { UrlOpener::open(m_data.url); });
    // The accent is read while painting, so a repaint is enough to pick up a new theme.
    connect(&m_themes, &ThemeStore::themeChanged, this, qOverload<>(&QWidget::update));
}

QSize ContactRow::sizeHint() const
{
    return {300, 24};
}

// Lays the row out from both ends: the symbol on the left, the arrow and then the detail on the
// right, and the title in what is left between them. The detail is measured first because the
// title's width depends on it.
void ContactRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int h = height();
    const qreal dpr = devicePixelRatioF();
    p.drawPixmap(QRect(3, (h - 16) / 2, 16, 16),
                 Symbols::pixmap(m_data.icon, 16, ThemePaint::accent(m_themes.theme()), dpr));
    const QFont font = Style::font(13);
    const QFont small = Style::font(11);
    const int arrow = 12;
    const QRect arrowRect(width() - arrow, (h - arrow) / 2, arrow, arrow);
    p.drawPixmap(arrowRect,
                 Symbols::pixmap(QStringLiteral("arrow.up.right"), arrow, Style::color(Style::Color::secondaryText), dpr));
    p.setFont(font);
    const QFontMetrics fm(font);
    // The symbol sits in a 22 px column, followed by a gap of 6.
    const int titleX = 22 + 6;
    // The detail may take half of the free width at most. At a width of 300 that is (300 - 28 - 12
    // - 12) / 2 = 124. A detail 100 px wide then starts at 288 - 6 - 100 = 182, which leaves the
    // title 182 - 28 - 8 = 146. The lower bound of 0 keeps a very narrow row from asking for
    // negative widths.
    const int detailWidth = std::max(0, (width() - titleX - arrow - 12) / 2);
    // Cutting in the middle keeps both ends of an address readable.
    const QString detail = fm.elidedText(m_data.detail, Qt::ElideMiddle, detailWidth);
    const int detailX = arrowRect.left() - 6 - fm.horizontalAdvance(detail);
    p.setPen(Style::color(Style::Color::primaryText));
    p.drawText(QRect(titleX, 0, std::max(0, detailX - titleX - 8), h), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(m_data.title, Qt::ElideRight, std::max(0, detailX - titleX - 8)));
    p.setPen(Style::color(Style::Color::secondaryText));
    p.drawText(QRect(detailX, 0, arrowRect.left() - detailX, h), Qt::AlignLeft | Qt::AlignVCenter, detail);
    Q_UNUSED(small);
    paintFocusRing(p, QRectF(rect()), 6);
}

ContactSettings::ContactSettings(const ContactLinks &links, ThemeStore &themes, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    // The empty header gives the donation row a section without a title. The check below relies on
    // there being exactly these two entries.
    const QList<std::pair<QString, QList<ContactRowData>>> sections = {
        {tr("Contact us"), contactRows(links)},
        {QString(), donationRows(links)},
    };
    if (sections[0].second.isEmpty() && sections[1].second.isEmpty()) {
        // A build made without any links says so rather than show an empty page.
        auto *section = new FormSection(tr("Contact us"), this);
        auto *note = Style::plainLabel(tr("This build has no contact links."), Style::font(13),
                                       Style::color(Style::Color::secondaryText));
        section->addWideRow(note);
        layout->addWidget(section);
        // Leaves m_rows empty, so rows() returns an empty list for such a build.
        return;
    }
    for (const auto &[header, rows] : sections) {
        if (rows.isEmpty())
            continue;
        auto *section = new FormSection(header, this);
        for (const ContactRowData &data : rows) {
            auto *row = new ContactRow(data, themes);
            // m_rows just points to the rows for rows(); it does not own them.
            m_rows << row;
            section->addWideRow(row);
        }
        layout->addWidget(section);
    }
}
