#pragma once

#include "FocusRingButton.h"
#include "Model.h"
#include "ShellServices.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

// What one status tile shows.
struct TileState {
    QString symbol;
    QColor tint;
    QString value;
    QString toolTip;
};

// The two tiles below the page rows: the storage alert and the Trash.
namespace SidebarStatusTiles {
bool isPastAlertLimit(const StorageAlertRule &rule, qint64 capacity, qint64 available);
TileState alertTile(const StorageAlertRule &rule, qint64 capacity, qint64 available, const QColor &accent);
TileState trashTile(std::optional<qint64> trashBytes, bool trashReadable);
QString trashDetail(qint64 bytes);
} // namespace SidebarStatusTiles

// A page row, the settings row, or a footer link: a symbol, a title and a trailing part.
class SidebarButton final : public FocusRingButton
{
    Q_OBJECT
public:
    enum class Kind { page, settings, link };
    SidebarButton(Kind kind, const QString &symbol, const QString &title, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setAccent(const QColor &accent);
    void setTrailing(const QString &text) { m_trailingText = text; update(); }
    void setTrailingSymbol(const QString &symbol) { m_trailingSymbol = symbol; update(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    QString m_symbol;
    QString m_trailingText;
    QString m_trailingSymbol;
    bool m_selected = false;
    QColor m_accent;
};

// One status tile: a tinted title with its symbol over a value.
class StatusTile final : public FocusRingButton
{
    Q_OBJECT
public:
    StatusTile(const QString &title, QWidget *parent = nullptr);
    void setState(const TileState &state);
    const TileState &state() const { return m_state; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TileState m_state;
};

// The main window's left column: brand, page rows, settings, status tiles, footer, version.
class SidebarView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 318;

    SidebarView(AppModel &model, const ShellServices &services, const QString &versionText, QWidget *parent = nullptr);

    SidebarButton *pageRow(Page page) const;
    SidebarButton *settingsRow() const { return m_settingsRow; }
    SidebarButton *feedbackButton() const { return m_feedback; }
    SidebarButton *donationLink() const { return m_donation; }
    StatusTile *alertTile() const { return m_alertTile; }
    StatusTile *trashTile() const { return m_trashTile; }
    QString versionLine() const;
    // The "Feedback & contact" tooltip: what the build offers, and only that.
    static QString feedbackToolTip(const ShellServices::FeedbackReach &reach);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshSelection();
    void refreshTiles();
    void refreshTheme();

    AppModel &m_model;
    const ShellServices &m_services;
    QList<SidebarButton *> m_pageRows;
    SidebarButton *m_settingsRow = nullptr;
    SidebarButton *m_feedback = nullptr;
    SidebarButton *m_donation = nullptr;
    StatusTile *m_alertTile = nullptr;
    StatusTile *m_trashTile = nullptr;
    QLabel *m_footerTitle = nullptr;
    QLabel *m_version = nullptr;
    bool m_tilesPending = false;
};
