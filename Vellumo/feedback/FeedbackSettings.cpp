/*
 * Builds the feedback form and keeps it in step with a FeedbackDraft. Input goes from the controls
 * into the draft, the draft signals its change, and show() refreshes the whole form from it, so
 * the draft is the one source of what is displayed. The form has two faces, the composing rows and
 * the thank-you rows, chosen by the draft's sent flag. Sending starts in send(), whether from the
 * button, Return in the e-mail field or the shortcut.
 */
#include "FeedbackSettings.h"

#include "FeedbackDraft.h"
#include "SettingsForm.h"
#include "Spinner.h"
#include "Style.h"
#include "Symbols.h"
#include "Telemetry.h"
#include "ThemePaint.h"
#include "ThemeStore.h"
#include "UrlOpener.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

FeedbackSettings::FeedbackSettings(FeedbackDraft *draft, std::optional<QString> supportEmail,
                                   std::optional<QUrl> socialProfile, ThemeStore &themes, Telemetry *telemetry,
                                   QWidget *parent)
    : QWidget(parent), m_draft(draft), m_supportEmail(std::move(supportEmail)), m_hasSocialLink(socialProfile.has_value()),
      m_themes(themes), m_telemetry(telemetry)
{
    // The page takes ownership, so the draft is deleted with it and the caller must not delete it
    // separately.
    m_draft->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_section = new FormSection(tr("Feedback & feature ideas"), this);
    m_section->setFooter(tr("Includes your app version and macOS version so we can reproduce problems. "
                            "Nothing else about your Mac is sent."));
    layout->addWidget(m_section);

    // Thank-you rows.
    auto *thanks = new QWidget;
    auto *thanksLayout = new QHBoxLayout(thanks);
    thanksLayout->setContentsMargins(0, 0, 0, 0);
    m_thanksIcon = new QLabel;
    m_thanksText = Style::plainLabel(tr("Thanks! Your feedback was sent."), Style::font(13), Qt::white);
    thanksLayout->addWidget(m_thanksIcon);
    thanksLayout->addWidget(m_thanksText, 1);
    m_thanksRows << m_section->addWideRow(thanks);
    m_more = new QPushButton(tr("Send more feedback"));
    auto *moreRow = new QWidget;
    auto *moreLayout = new QHBoxLayout(moreRow);
    moreLayout->setContentsMargins(0, 0, 0, 0);
    moreLayout->addWidget(m_more);
    moreLayout->addStretch(1);
    m_thanksRows << m_section->addWideRow(moreRow);
    // Clearing sent makes the draft signal, which brings the composing rows back through show().
    connect(m_more, &QPushButton::clicked, m_draft, &FeedbackDraft::reset);

    // Composing rows.
    m_kind = new QComboBox;
    // Each item carries its kind as data, and both directions go by that, not by position, so the
    // order of the list is free.
    for (FeedbackMessage::Kind kind : FeedbackMessage::allKinds())
        m_kind->addItem(tr(qPrintable(FeedbackMessage::title(kind))), int(kind));
    m_composeRows << m_section->addRow(tr("Type"), m_kind);
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when nothing is selected, and there is no kind to read then.
        if (index >= 0)
            m_draft->setKind(FeedbackMessage::Kind(m_kind->itemData(index).toInt()));
    });

    m_editor = new QPlainTextEdit;
    m_editor->setFont(Style::font(13));
    m_editor->setFixedHeight(140);
    m_editor->setPlaceholderText(tr("What should we add or fix?"));
    // Tab leaves the editor for the next control, so the form can be walked by keyboard; a tab
    // cannot be typed.
    m_editor->setTabChangesFocus(true);
    m_composeRows << m_section->addWideRow(m_editor);
    // Unlike textEdited below, textChanged also fires when show() sets the text. The draft ignores
    // an equal message, which ends the loop.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { m_draft->setMessage(m_editor->toPlainText()); });

    m_email = new QLineEdit;
    m_email->setPlaceholderText(tr("Your email (optional, for a reply)"));
    m_email->setAccessibleName(tr("Your email (optional, for a reply)"));
    m_composeRows << m_section->addWideRow(m_email);
    connect(m_email, &QLineEdit::textEdited, m_draft, &FeedbackDraft::setEmail);

    auto *sendRow = new QWidget;
    auto *sendLayout = new QHBoxLayout(sendRow);
    sendLayout->setContentsMargins(0, 0, 0, 0);
    sendLayout->setSpacing(8);
    m_error = Style::plainLabel(QString(), Style::font(11), Style::color(Style::Color::orange));
    m_error->setWordWrap(true);
    sendLayout->addWidget(m_error, 1);
    sendLayout->addStretch(0);
    m_send = new QPushButton(tr("Send"));
    m_send->setDefault(true);
    // Keeps the button from shrinking when its text is emptied to make room for the spinner.
    m_send->setMinimumWidth(72);
    // A child of the button outside any layout; show() places it by hand.
    m_spinner = new Spinner(m_send);
    m_spinner->hide();
    sendLayout->addWidget(m_send, 0, Qt::AlignVCenter);
    m_mailLink = new QLabel;
    m_mailLink->setTextFormat(Qt::RichText);
    // The href is a mere placeholder that makes the label clickable. The real link is built on the
    // click, from the draft as it is then. The text is escaped because the label reads it as rich
    // text.
    m_mailLink->setText(QStringLiteral("<a href=\"mail\">%1</a>").arg(tr("Send by email").toHtmlEscaped()));
    m_mailLink->setCursor(Qt::PointingHandCursor);
    sendLayout->addWidget(m_mailLink, 0, Qt::AlignVCenter);
    m_note = Style::plainLabel(notConnectedNote(m_hasSocialLink), Style::font(11), Style::color(Style::Color::secondaryText));
    // At the trailing edge, on one line while the row has room for it.
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sendLayout->addWidget(m_note, 1, Qt::AlignVCenter);
    m_composeRows << m_section->addWideRow(sendRow);
    connect(m_send, &QPushButton::clicked, this, &FeedbackSettings::send);
    connect(m_mailLink, &QLabel::linkActivated, this, [this] {
        if (const std::optional<QUrl> link = m_draft->mailLink(m_supportEmail))
            UrlOpener::open(*link);
    });
    // Return sends from the single-line controls; in the message it starts a new line, so
    // Ctrl+Return sends from there.
    connect(m_email, &QLineEdit::returnPressed, this, [this] {
        // Return bypasses the button, so its state is checked here: no send while one is running,
        // with a blank message or without an endpoint.
        if (m_send->isVisible() && m_send->isEnabled())
            send();
    });
    // The context limits the shortcut to when the focus is on this page or in one of its children.
    auto *sendShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this, nullptr, nullptr,
                                       Qt::WidgetWithChildrenShortcut);
    connect(sendShortcut, &QShortcut::activated, this, [this] {
        if (m_send->isVisible() && m_send->isEnabled())
            send();
    });

    // Any change refreshes everything. show() can run on each keystroke and be entered again from
    // the signals it causes, so it must stay cheap and write only what differs.
    for (auto signal : {&FeedbackDraft::sentChanged, &FeedbackDraft::sendingChanged, &FeedbackDraft::errorChanged,
                        &FeedbackDraft::messageChanged, &FeedbackDraft::kindChanged, &FeedbackDraft::emailChanged})
        connect(m_draft, signal, this, &FeedbackSettings::show);
    connect(&m_themes, &ThemeStore::themeChanged, this, &FeedbackSettings::showAccent);
    // The signals report changes only, so the first state is applied by hand.
    showAccent();
    show();
}

QString FeedbackSettings::notConnectedNote(bool hasSocialLink)
{
    // The second sentence sends the user to the Contact tab's X row: only a build with that row says it.
    const QString first = tr("Feedback isn’t connected yet.");
    return hasSocialLink ? first + QLatin1Char(' ') + tr("Share ideas on X from the Contact tab.") : first;
}

// Starts a send and reports it to telemetry if it succeeds. The connection serves one send: it
// removes itself on the first finished, so a later send is not counted twice. It is made before
// the draft's send(), which may finish within the call.
void FeedbackSettings::send()
{
    QPointer<FeedbackDraft> draft = m_draft;
    QPointer<Telemetry> telemetry = m_telemetry;
    // Shared because the handle exists only after connect returns, while the lambda that needs it
    // is made before.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_draft, &FeedbackDraft::finished, m_draft, [draft, telemetry, connection] {
        QObject::disconnect(*connection);
        // Telemetry is optional and may be gone by the time the answer arrives. Only the kind's
        // title is passed on, not the message or the e-mail.
        if (draft && draft->sent() && telemetry)
            telemetry->track(TelemetryEvent::feedbackSent(FeedbackMessage::title(draft->kind())));
    });
    m_draft->send();
}

// Brings every control in line with the draft. It hides QWidget::show: called on a
// FeedbackSettings, it refreshes the form and does not make the page visible.
void FeedbackSettings::show()
{
    const bool sent = m_draft->sent();
    for (FormRow *row : m_thanksRows)
        row->setVisible(sent);
    for (FormRow *row : m_composeRows)
        row->setVisible(!sent);

    m_kind->setCurrentIndex(m_kind->findData(int(m_draft->kind())));
    // Setting the text again would move the cursor to the start and drop the undo history on each
    // keystroke, so it is written just when it differs, as after a successful send clears it.
    if (m_editor->toPlainText() != m_draft->message())
        m_editor->setPlainText(m_draft->message());
    if (m_email->text() != m_draft->email())
        m_email->setText(m_draft->email());
    const bool sending = m_draft->sending();
    // Locked while sending, so the form keeps showing what was sent and the kind given to
    // telemetry is the one that went out.
    for (QWidget *input : {static_cast<QWidget *>(m_kind), static_cast<QWidget *>(m_editor), static_cast<QWidget *>(m_email)})
        input->setEnabled(!sending);

    m_error->setText(m_draft->error().value_or(QString()));
    m_error->setVisible(m_draft->error().has_value());
    const bool configured = m_draft->isConfigured();
    // Exactly one of the three is offered: the button with an endpoint, the mail link without one
    // but with a usable support address, and the note when there is neither.
    const bool mail = !configured && m_draft->mailLink(m_supportEmail).has_value();
    m_send->setVisible(configured);
    m_mailLink->setVisible(mail);
    m_note->setVisible(!configured && !mail);
    // Uses the same trimming as the sender, so a text of blanks that it would refuse cannot be
    // sent from here.
    m_send->setEnabled(!sending && !FeedbackPayload::trimmed(m_draft->message()).isEmpty());
    m_send->setText(sending ? QString() : tr("Send"));
    m_spinner->setVisible(sending);
    // Centres the spinner for the button's present size: 16 x 16 in a button of 72 x 24 goes to
    // (28, 4).
    m_spinner->move((m_send->width() - m_spinner->width()) / 2, (m_send->height() - m_spinner->height()) / 2);
}

void FeedbackSettings::showAccent()
{
    // The colour is baked into the pixmap and the label, so both are made again on each theme
    // change; a repaint alone would keep the old accent.
    const QColor accent = ThemePaint::accent(m_themes.theme());
    m_thanksIcon->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), 16, accent, devicePixelRatioF()));
    Style::setTextColor(m_thanksText, accent);
}
