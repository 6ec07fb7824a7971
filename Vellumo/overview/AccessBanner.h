#pragma once

#include <QWidget>

class AppModel;
class QPushButton;

// Asks for Full Disk Access while the app lacks it: a lock symbol, what is hidden without
// access, and three buttons: "Open Privacy Settings" (the settings link), "Check again" (the
// model probes again) and "Not now" (hides the banner until the app quits, on every page that
// shows one; never stored). Shown only while the model's hasFullDiskAccess and
// accessBannerDismissed are both false; otherwise hidden, so it takes no space in its host's
// layout. It follows both properties by itself: a host only adds it to its layout.
//
// Owned by its Qt parent (the overview page or the clean-up page); the model outlives it.
class AccessBanner final : public QWidget
{
    Q_OBJECT
public:
    explicit AccessBanner(AppModel &model, QWidget *parent = nullptr);

    // Whether the banner's condition holds for the model.
    static bool shouldShow(const AppModel &model);

    void openPrivacySettings();
    void dismiss();

    QPushButton *openSettingsButton() const { return m_open; }
    QPushButton *checkAgainButton() const { return m_check; }
    QPushButton *notNowButton() const { return m_notNow; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    void recolour();

    AppModel &m_model;
    QPushButton *m_open;
    QPushButton *m_check;
    QPushButton *m_notNow;
};
