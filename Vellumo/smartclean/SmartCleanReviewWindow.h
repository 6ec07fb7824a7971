#pragma once

#include "SmartCleanReview.h"
#include "SmartCleaner.h"

#include <QPointer>
#include <QWidget>

class SettingsStore;

// The floating window titled "Review Smart Clean": fixed to its content's size, above other
// windows, centred and focused each time it is shown with fresh content. Escape and closing
// it cancel the review; Return confirms, but only a press that starts once the window has been
// in front for a second (the content's SafeFocus holds back the rest, typed for another window).
// Made at the first review and kept, hidden between reviews, for the life of the process (no
// parent).
class SmartCleanReviewWindow final : public QWidget
{
    Q_OBJECT
public:
    SmartCleanReviewWindow(SmartCleaner &cleaner, SettingsStore &settings);

    // Replaces the content with a new review view and brings the window forward.
    void present(const SmartCleaner::Review &review);
    SmartCleanReview *content() const { return m_content; }

    // A presenter of one window, made at its first review, over settings (the standard store
    // when null), which must outlive it.
    static std::shared_ptr<SmartCleaner::Presenter> presenter(SettingsStore *settings = nullptr);
    // The window a presenter made, if it made one yet.
    static SmartCleanReviewWindow *windowOf(const SmartCleaner::Presenter &presenter);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SmartCleaner &m_cleaner;
    SettingsStore &m_settings;
    QPointer<SmartCleanReview> m_content;
};
