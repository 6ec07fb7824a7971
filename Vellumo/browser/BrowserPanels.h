#pragma once

#include "Model.h"
#include "ShellServices.h"

#include <QAbstractButton>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class DomeButton;
class Spinner;

// What stands in for the item table when nothing is listed: symbol or start button, title
// and detail. Owned by the browser page.
class EmptyState final : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyState(QWidget *parent = nullptr);
    void refresh(const AppModel &model, const QString &largeFileLabel, const QColor &accent);
    // The round start button: "Scan for junk" on the clean-up page, "Choose a folder" elsewhere.
    QAbstractButton *startButton() const;
    bool startIsCleanup() const { return m_cleanup; }
    // Whether the start button is shown (its holder may be hidden while the page is).
    bool startShown() const { return !m_startHolder->isHidden(); }
    QLabel *title() const { return m_title; }
    QLabel *detail() const { return m_detail; }
    QString iconName() const { return m_iconName; }

private:
    QLabel *m_icon = nullptr;
    QString m_iconName;
    QColor m_iconColor;
    QLabel *m_title = nullptr;
    QLabel *m_detail = nullptr;
    QWidget *m_startHolder = nullptr;
    DomeButton *m_start = nullptr;
    bool m_cleanup = false;
};

// A horizontal strip that the mouse wheel scrolls sideways. Owned by the trail bar.
class SidewaysScrollArea final : public QScrollArea
{
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *event) override;
};

// Where the table is: up, the top of the listing, each opened folder, and the size.
// Owned by the browser page.
class TrailBar final : public QWidget
{
    Q_OBJECT
public:
    TrailBar(AppModel &model, QWidget *parent = nullptr);
    void refresh(const QColor &accent);
    QToolButton *upButton() const { return m_up; }
    // The top button, then one per opened folder.
    const QList<QToolButton *> &steps() const { return m_steps; }
    QLabel *sizeLabel() const { return m_size; }
    QScrollArea *strip() const { return m_strip; }

private:
    AppModel &m_model;
    QToolButton *m_up = nullptr;
    SidewaysScrollArea *m_strip = nullptr;
    QWidget *m_path = nullptr;
    QHBoxLayout *m_pathRow = nullptr;
    QList<QToolButton *> m_steps;
    QList<QWidget *> m_stepParts;
    QStringList m_shown;
    bool m_followEnd = true;
    QLabel *m_size = nullptr;
};

// Filter field, hidden-files box and Refresh. Owned by the browser page.
class BrowserToolbar final : public QWidget
{
    Q_OBJECT
public:
    BrowserToolbar(AppModel &model, QWidget *parent = nullptr);
    void refresh(const QColor &accent);
    QLineEdit *searchField() const { return m_search; }
    QCheckBox *hiddenBox() const { return m_hidden; }
    QPushButton *refreshButton() const { return m_refresh; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppModel &m_model;
    QLineEdit *m_search = nullptr;
    QCheckBox *m_hidden = nullptr;
    QPushButton *m_refresh = nullptr;
};

// The find page's query, scope and deep box. One search runs 0.3 s after the inputs last
// changed; clearing the query runs it at once. Owned by the browser page; leaving the page
// (hiding or destroying the panel) cancels its search, so nothing it finds late is written.
class FindPanel final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDelayMs = 300;
    FindPanel(AppModel &model, QWidget *parent = nullptr);
    ~FindPanel() override;
    void refresh();
    QLineEdit *queryField() const { return m_query; }
    QToolButton *clearButton() const { return m_clear; }
    QAbstractButton *scopeButton(int index) const;
    QCheckBox *deepBox() const { return m_deep; }
    QLabel *counts() const { return m_counts; }
    Spinner *spinner() const { return m_spinner; }
    bool searchScheduled() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void identityChanged();
    void runSearch();
    void stopSearch();

    AppModel &m_model;
    QLineEdit *m_query = nullptr;
    Spinner *m_spinner = nullptr;
    QToolButton *m_clear = nullptr;
    QButtonGroup *m_scopes = nullptr;
    QCheckBox *m_deep = nullptr;
    QLabel *m_counts = nullptr;
    QTimer m_timer;
    QString m_identity;
    TaskHandle m_search; // the latest search this panel started
    bool m_stopped = false; // a hide stopped the search; showing again runs it afresh
    bool m_focused = false;
};

// Picker, "Choose app…", "Uninstall…", "Analyze app", path, hint and the partial notice.
// Owned by the browser page.
class ApplicationPanel final : public QWidget
{
    Q_OBJECT
public:
    ApplicationPanel(AppModel &model, QWidget *parent = nullptr);
    void refresh(const QColor &accent);
    QComboBox *picker() const { return m_picker; }
    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *uninstallButton() const { return m_uninstall; }
    QPushButton *analyzeButton() const { return m_analyze; }
    QLabel *pathLabel() const { return m_path; }
    QLabel *hintLabel() const { return m_hint; }
    QWidget *partialNotice() const { return m_notice; }
    QPushButton *detailsButton() const { return m_details; }
    // Chooses the application at this path (the picker's action).
    void selectApplication(const QString &path);
    void showReportWarnings();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppModel &m_model;
    QComboBox *m_picker = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_uninstall = nullptr;
    QPushButton *m_analyze = nullptr;
    QLabel *m_path = nullptr;
    QLabel *m_hint = nullptr;
    QWidget *m_notice = nullptr;
    QPushButton *m_details = nullptr;
    bool m_filling = false;
};
