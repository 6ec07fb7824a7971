#include "SmartCleanReviewWindow.h"

#include "SettingsStore.h"
#include "SmartCleanReview.h"
#include "SafeFocus.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

class WindowPresenter final : public SmartCleaner::Presenter
{
public:
    explicit WindowPresenter(SettingsStore *settings) : m_settings(settings) {}
    ~WindowPresenter() override { delete m_window; }

    void show(const SmartCleaner::Review &review, SmartCleaner &cleaner) override
    {
        if (!m_window)
            m_window = new SmartCleanReviewWindow(cleaner, m_settings ? *m_settings : SettingsStore::standard());
        m_window->present(review);
    }
    void hide() override
    {
        if (m_window)
            m_window->hide();
    }
    bool isVisible() const override { return m_window && m_window->isVisible(); }

    SmartCleanReviewWindow *window() const { return m_window; }

private:
    SettingsStore *m_settings;
    QPointer<SmartCleanReviewWindow> m_window;
};

} // namespace

SmartCleanReviewWindow::SmartCleanReviewWindow(SmartCleaner &cleaner, SettingsStore &settings)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      m_cleaner(cleaner), m_settings(settings)
{
    setWindowTitle(tr("Review Smart Clean"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void SmartCleanReviewWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        m_cleaner.cancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_content)
            m_content->confirm();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

std::shared_ptr<SmartCleaner::Presenter> SmartCleanReviewWindow::presenter(SettingsStore *settings)
{
    return std::make_shared<WindowPresenter>(settings);
}

SmartCleanReviewWindow *SmartCleanReviewWindow::windowOf(const SmartCleaner::Presenter &presenter)
{
    auto *own = dynamic_cast<const WindowPresenter *>(&presenter);
    return own ? own->window() : nullptr;
}

void SmartCleanReviewWindow::present(const SmartCleaner::Review &review)
{
    delete m_content;
    m_content = new SmartCleanReview(review, m_cleaner, m_settings, this);
    layout()->addWidget(m_content);
    // In a window already shown, new content would only show (and count in the layout) on the
    // next pass of the event loop, after the window was sized and placed without it.
    m_content->show();
    layout()->activate();
    const QSize size = layout()->totalSizeHint();
    setFixedSize(size);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Centred with its frame, which the window manager adds once the window is shown.
        const QSize frameSize = size + (frameGeometry().size() - geometry().size());
        QRect frame(QPoint(), frameSize);
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
    // Never the remove button: Space would confirm.
    if (SafeFocus *focus = SafeFocus::of(m_content); focus && focus->safeDefault())
        focus->safeDefault()->setFocus(Qt::OtherFocusReason);
}

void SmartCleanReviewWindow::closeEvent(QCloseEvent *event)
{
    // Closing is a cancel; the window stays for the next review.
    event->ignore();
    hide();
    m_cleaner.cancel();
}
