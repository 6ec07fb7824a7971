#pragma once

#include "DetailedExplanations.h"
#include "ReviewList.h"

#include <QFont>
#include <QObject>
#include <QRect>

#include <functional>

// The explanation block under a row of the review list: "Explain in detail", the card while
// the model writes and when it is done (with "Getting it back", which follows the Trash choice
// without a new request), or the failure row with "Try again". Drawn by the list's delegate
// from the item's state; model output is drawn as plain text. Owned by the review sheet.
class DetailedExplanationView final : public QObject, public ReviewItemDelegate::Extra
{
    Q_OBJECT
public:
    DetailedExplanationView(DetailedExplanations &explanations, std::function<bool()> toTrash, QObject *parent = nullptr);

    int height(const DiskEntry &entry, const SafeToDelete::Verdict &verdict, int width) const override;
    bool paint(QPainter &painter, const QRect &rect, const DiskEntry &entry, const SafeToDelete::Verdict &verdict,
               bool keyFocus) const override;
    // "Explain in detail" or "Try again", when the block shows one.
    bool press(const DiskEntry &entry, const SafeToDelete::Verdict &verdict) override;
    bool click(const QPoint &pos, const QRect &rect, const DiskEntry &entry, const SafeToDelete::Verdict &verdict) override;
    QString toolTip(const QPoint &pos, const QRect &rect, const DiskEntry &entry, const SafeToDelete::Verdict &verdict) const override;

    // The spinner frame drawn while writing.
    void setSpinnerStep(int step) { m_step = step; }

    static QString explainTitle();
    static QString explainToolTip();
    static QString gettingItBack(bool toTrash);
    static QString writingFooter();
    static QString doneFooter();

    // One piece of the block as laid out at a width (tests read the texts).
    struct Piece {
        enum class Role { button, text, spinner, symbol };
        Role role = Role::text;
        QRect rect;
        QString text;
        QFont font;
        QColor color;
    };
    QList<Piece> layout(const std::optional<DetailedExplanations::State> &state, int width) const;

private:
    DetailedExplanations &m_explanations;
    std::function<bool()> m_toTrash;
    int m_step = 0;
};
