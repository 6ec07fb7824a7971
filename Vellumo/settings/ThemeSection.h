#pragma once

#include "AppTheme.h"
#include "FocusRingButton.h"

#include <QList>
#include <QWidget>

class Telemetry;
class ThemeStore;

// One theme's swatch: its gradient with the accent dot, and its name; outlined in the accent
// when it is the current theme. Owned by the theme grid.
class ThemeSwatch final : public FocusRingButton
{
    Q_OBJECT
public:
    ThemeSwatch(const AppTheme &theme, QWidget *parent = nullptr);
    const AppTheme &theme() const { return m_theme; }
    // The current theme's swatch: outlined, semibold caption, described as selected.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppTheme m_theme;
    bool m_selected = false;
};

// The "Theme" section: every theme of the catalogue in an adaptive grid (columns of at least
// 128, 10 apart). A click makes the swatch's theme the app's and sends the theme event (when
// the user allows anonymous data), also for the current theme. Owned by the general pane.
class ThemeSection final : public QWidget
{
    Q_OBJECT
public:
    // telemetry may be null (no events).
    ThemeSection(ThemeStore &store, Telemetry *telemetry, QWidget *parent = nullptr);

    QList<ThemeSwatch *> swatches() const { return m_swatches; }
    // Columns the grid uses at a width.
    static int columnsFor(int width);

private:
    void showSelection();

    ThemeStore &m_store;
    Telemetry *m_telemetry;
    QList<ThemeSwatch *> m_swatches;
};
