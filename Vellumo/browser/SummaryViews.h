#pragma once

#include "FocusRingButton.h"

#include "CleanupTypes.h"
#include "ScanSummary.h"
#include "ShellServices.h"

#include <QAbstractButton>
#include <QList>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QHBoxLayout;

// A rounded card that acts as a button: a summary tile or a clean-up group card. Painted in
// one piece; the whole card is its hit area. Owned by the view that lays it out.
class CardButton final : public FocusRingButton
{
    Q_OBJECT
public:
    enum class Kind { tile, group };
    CardButton(Kind kind, QWidget *parent = nullptr);

    // What the card shows; a tile also has a share bar and a detail line.
    void setContent(const QString &icon, const QString &title, qint64 bytes, const QString &detail, double share,
                    const QColor &barColor);
    void setChosen(bool chosen, const QColor &accent);
    bool isChosen() const { return m_chosen; }
    QString title() const { return m_title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    QString m_icon;
    QString m_title;
    qint64 m_bytes = 0;
    QString m_detail;
    double m_share = 0;
    QColor m_bar;
    QColor m_accent;
    bool m_chosen = false;
    QString m_symbolKey;
    QPixmap m_symbol;
};

// The lightbulb line under a summary or the clean-up grid. Owned by its parent view.
class SummaryHint final : public QWidget
{
    Q_OBJECT
public:
    explicit SummaryHint(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;
    void setAccent(const QColor &accent);

private:
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
};

// "WHERE THE SPACE IS": one tile per summary item with its share, and the hint. Tiles are
// rebuilt only when the items change. Owned by the browser page.
class ScanSummaryView final : public QWidget
{
    Q_OBJECT
public:
    using Select = std::function<void(const ScanSummary::Item &item)>;
    ScanSummaryView(Select select, QWidget *parent = nullptr);

    void setSummary(const ScanSummary &summary, const std::optional<QString> &selected, const ThemeColors &theme);
    // The colour of the tile at a position: the chart palette, the last colour for the rest.
    static QColor tileColor(int position, const QColor &accent);
    const QList<CardButton *> &tiles() const { return m_tiles; }
    SummaryHint *hint() const { return m_hint; }

private:
    Select m_select;
    QHBoxLayout *m_row = nullptr;
    QList<CardButton *> m_tiles;
    QList<ScanSummary::Item> m_items;
    SummaryHint *m_hint = nullptr;
};

// The clean-up groups as cards in as many equal columns of at least 165 points as fit, the
// chosen group's note and the hint naming the biggest group. Owned by the browser page.
class GroupGrid final : public QWidget
{
    Q_OBJECT
public:
    using Choose = std::function<void(const QString &groupID)>;
    GroupGrid(Choose choose, QWidget *parent = nullptr);

    void setGroups(const QList<JunkGroup> &groups, const QString &groupID, const ThemeColors &theme);
    int columns() const { return m_columns; }
    const QList<CardButton *> &cards() const { return m_cards; }
    QLabel *note() const { return m_note; }
    SummaryHint *hint() const { return m_hint; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    Choose m_choose;
    QWidget *m_grid = nullptr;
    QGridLayout *m_layout = nullptr;
    QList<CardButton *> m_cards;
    QStringList m_ids;
    QLabel *m_note = nullptr;
    SummaryHint *m_hint = nullptr;
    int m_columns = 0;
};
