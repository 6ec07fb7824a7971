/*
 * Lays out, measures, draws and hit-tests the explanation block under a row, in one of three
 * forms: a link while the item has no state, a failure row, or a card. layout() turns a state and
 * a width into placed pieces, and the measuring, painting, clicking and tooltip methods work from
 * those pieces. Nothing is cached, so they agree as long as the state, the Trash choice and the
 * width are the same. Pressing or clicking the button hands the item to
 * DetailedExplanations::explain().
 */
#include "DetailedExplanationView.h"

#include "Spinner.h"
#include "FocusRing.h"
#include "Style.h"
#include "Symbols.h"
#include "ThemePaint.h"
#include "ThemeStore.h"
#include "WrappedText.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kPad = 10;
constexpr int kSymbol = 11;

QColor accent() { return ThemePaint::accent(ThemeStore::shared().theme()); }

int wrapped(const QString &text, const QFont &font, int width) { return WrappedText::height(text, font, width); }

QFont sectionTitleFont()
{
    QFont f = Style::font(9, Style::Weight::semibold, Style::Design::monospaced);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    f.setCapitalization(QFont::AllUppercase);
    return f;
}

} // namespace

// Keeps a reference to explanations, which must outlive this object. toTrash may be empty;
// layout() then takes Move to Trash as on.
DetailedExplanationView::DetailedExplanationView(DetailedExplanations &explanations, std::function<bool()> toTrash, QObject *parent)
    : QObject(parent), m_explanations(explanations), m_toTrash(std::move(toTrash))
{
}

QString DetailedExplanationView::explainTitle() { return tr("Explain in detail"); }
QString DetailedExplanationView::explainToolTip()
{
    return tr("Apple Intelligence explains what this is, what it does, and what happens if you delete it. Written on this Mac; nothing is sent anywhere.");
}
QString DetailedExplanationView::gettingItBack(bool toTrash)
{
    return toTrash ? tr("It goes to the Trash, so you can put it back from there until you empty the Trash.")
                   : tr("Move to Trash is off, so it’s deleted permanently and can’t be put back. Tick Move to Trash to keep a way back.");
}
QString DetailedExplanationView::writingFooter() { return tr("Apple Intelligence is writing…"); }
QString DetailedExplanationView::doneFooter()
{
    return tr("Written by Apple Intelligence on this Mac. It can make mistakes; the safety rating above comes from Vellumo’s checks.");
}

// Places the pieces from (0, 0) with y running down; paint() moves them to the row's position.
QList<DetailedExplanationView::Piece> DetailedExplanationView::layout(const std::optional<DetailedExplanations::State> &state,
                                                                      int width) const
{
    using Kind = DetailedExplanations::State::Kind;
    QList<Piece> out;
    const QFont small = Style::font(11);
    const QFont bold = Style::font(11, Style::Weight::semibold);
    if (!state) {
        const int textWidth = QFontMetrics(bold).horizontalAdvance(explainTitle());
        const int h = QFontMetrics(bold).height();
        out.append({Piece::Role::symbol, QRect(0, (h - kSymbol) / 2, kSymbol, kSymbol), VELLUMO_SYMBOL("apple.intelligence"), bold, accent()});
        out.append({Piece::Role::button, QRect(kSymbol + 4, 0, textWidth + 1, h), explainTitle(), bold, accent()});
        return out;
    }
    if (state->kind == Kind::failed) {
        const QString retry = tr("Try again");
        const int retryWidth = QFontMetrics(small).horizontalAdvance(retry) + 1;
        // The message gets what the symbol, the gaps and the button leave, but at least 40 px. At
        // a width of 300 with a 50 px button that is 300 - 11 - 4 - 8 - 50 = 227, and the button
        // ends exactly at 300.
        const int textWidth = qMax(40, width - kSymbol - 4 - 8 - retryWidth);
        const int h = qMax(QFontMetrics(small).height(), wrapped(state->message, small, textWidth));
        const QColor secondary = Style::color(Style::Color::secondaryText);
        out.append({Piece::Role::symbol, QRect(0, (QFontMetrics(small).height() - kSymbol) / 2, kSymbol, kSymbol),
                    VELLUMO_SYMBOL("exclamationmark.circle"), small, secondary});
        out.append({Piece::Role::text, QRect(kSymbol + 4, 0, textWidth, h), state->message, small, secondary});
        out.append({Piece::Role::button, QRect(kSymbol + 4 + textWidth + 8, (h - QFontMetrics(small).height()) / 2, retryWidth,
                                               QFontMetrics(small).height()),
                    retry, small, accent()});
        return out;
    }
    // The card.
    const int inner = width - 2 * kPad;
    // y is the top of the next piece. While it still equals kPad nothing has been placed, which is
    // how the 8 px gaps below are left out at the top of the card.
    int y = kPad;
    const QFont titleFont = sectionTitleFont();
    // Adds a title and its text, or nothing when the text is missing or empty, so a part not yet
    // written shows no bare title. With a 12 px title and 28 px of text, y goes from 10 to 10 + 12
    // + 2 + 28 = 52.
    const auto section = [&](const QString &title, const std::optional<QString> &text) {
        if (!text || text->isEmpty())
            return;
        if (y > kPad)
            y += 8;
        const int th = QFontMetrics(titleFont).height();
        out.append({Piece::Role::text, QRect(kPad, y, inner, th), title, titleFont, Style::color(Style::Color::secondaryText)});
        y += th + 2;
        const int h = wrapped(*text, small, inner);
        out.append({Piece::Role::text, QRect(kPad, y, inner, h), *text, small, Style::color(Style::Color::primaryText)});
        y += h;
    };
    section(tr("What it is"), state->parts.whatItIs);
    section(tr("What it’s for"), state->parts.whatItsFor);
    section(tr("If you delete it"), state->parts.ifDeleted);
    const bool done = state->kind == Kind::done;
    // The Trash choice is read at each layout. Its two texts can differ in height, so a change of
    // choice calls for measuring the row again.
    if (done)
        section(tr("Getting it back"), gettingItBack(m_toTrash ? m_toTrash() : true));
    if (y > kPad)
        y += 8;
    const QFont footer = Style::font(9);
    const QColor tertiary = Style::color(Style::Color::tertiaryText);
    if (done) {
        const int h = wrapped(doneFooter(), footer, inner);
        out.append({Piece::Role::text, QRect(kPad, y, inner, h), doneFooter(), footer, tertiary});
        y += h;
    } else {
        const int h = QFontMetrics(footer).height();
        const int spin = 10;
        out.append({Piece::Role::spinner, QRect(kPad, y + (h - spin) / 2, spin, spin), QString(), footer, tertiary});
        out.append({Piece::Role::text, QRect(kPad + spin + 6, y, inner - spin - 6, h), writingFooter(), footer, tertiary});
        y += h;
    }
    // The card's own rectangle comes first: it is what the block's height is read from.
    out.prepend({Piece::Role::text, QRect(0, 0, width, y + kPad), QString(), footer, Style::white(0.04)});
    return out;
}

int DetailedExplanationView::height(const DiskEntry &entry, const SafeToDelete::Verdict &, int width) const
{
    int bottom = 0;
    // QRect::bottom() is top + height - 1, so a 60 px card has bottom 59 and the + 1 restores 60.
    // Taking the largest value also covers the forms without a card.
    for (const Piece &p : layout(m_explanations.state(entry.path()), width))
        bottom = qMax(bottom, p.rect.bottom() + 1);
    return bottom;
}

// Returns true only when a focus ring was drawn, which takes both keyFocus and a button; a card
// has no button.
bool DetailedExplanationView::paint(QPainter &painter, const QRect &rect, const DiskEntry &entry, const SafeToDelete::Verdict &,
                                    bool keyFocus) const
{
    bool ringed = false;
    const std::optional<DetailedExplanations::State> state = m_explanations.state(entry.path());
    const QList<Piece> pieces = layout(state, rect.width());
    painter.save();
    painter.translate(rect.topLeft());
    bool first = true;
    for (const Piece &p : pieces) {
        // layout() puts the card's background first, and it's known by that position alone, since
        // its role is text like the others. In the two forms without a card the first piece is the
        // symbol and goes on to the switch.
        if (first && state && state->kind != DetailedExplanations::State::Kind::failed) {
            QPainterPath card;
            card.addRoundedRect(QRectF(p.rect), 8, 8);
            painter.fillPath(card, p.color);
            first = false;
            continue;
        }
        first = false;
        switch (p.role) {
        case Piece::Role::symbol:
            painter.drawPixmap(p.rect.topLeft(), Symbols::pixmap(p.text, p.rect.width(), p.color, painter.device()->devicePixelRatioF()));
            break;
        case Piece::Role::spinner:
            Spinner::draw(painter, QRectF(p.rect).center(), p.rect.width() / 16.0, m_step);
            break;
        case Piece::Role::button:
            if (keyFocus) {
                // "Explain in detail" rings its symbol too.
                const int lead = p.text == explainTitle() ? kSymbol + 10 : 6;
                // For the link, lead is 21 px: the 11 px symbol, the 4 px gap and a 6 px margin.
                FocusRing::paint(painter, QRectF(p.rect.adjusted(-lead, -5, 6, 5)), 6);
                ringed = true;
            }
            painter.setPen(p.color);
            WrappedText::draw(painter, p.rect, p.text, p.font);
            break;
        case Piece::Role::text:
            painter.setPen(p.color);
            WrappedText::draw(painter, p.rect, p.text, p.font);
            break;
        }
    }
    painter.restore();
    return ringed;
}

bool DetailedExplanationView::press(const DiskEntry &entry, const SafeToDelete::Verdict &verdict)
{
    // The width doesn't matter here: which pieces exist depends on the state alone, and only the
    // role is looked at.
    for (const Piece &p : layout(m_explanations.state(entry.path()), 400))
        if (p.role == Piece::Role::button) {
            m_explanations.explain(entry, verdict);
            return true;
        }
    return false;
}

// pos is compared with pieces laid out from (0, 0), so it must be relative to rect's top left
// corner; only rect's width is used. The button's area reaches 15 px further left, which takes in
// the link's symbol and the gap after it.
bool DetailedExplanationView::click(const QPoint &pos, const QRect &rect, const DiskEntry &entry, const SafeToDelete::Verdict &verdict)
{
    for (const Piece &p : layout(m_explanations.state(entry.path()), rect.width()))
        if (p.role == Piece::Role::button && p.rect.adjusted(-kSymbol - 4, -3, 3, 3).contains(pos)) {
            m_explanations.explain(entry, verdict);
            return true;
        }
    return false;
}

// Gives a tip only while the item has no state, so "Try again" has none. The hit area has to match
// the one in click(), so that the tip shows where a click works.
QString DetailedExplanationView::toolTip(const QPoint &pos, const QRect &rect, const DiskEntry &entry, const SafeToDelete::Verdict &) const
{
    const std::optional<DetailedExplanations::State> state = m_explanations.state(entry.path());
    if (state)
        return QString();
    for (const Piece &p : layout(state, rect.width()))
        if (p.role == Piece::Role::button && p.rect.adjusted(-kSymbol - 4, -3, 3, 3).contains(pos))
            return explainToolTip();
    return QString();
}
