#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class FeedbackDraft;
class FormRow;
class FormSection;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Spinner;
class Telemetry;
class ThemeStore;

// The Feedback tab's form over a draft: kind, message, reply address and the send row, or the
// thank-you rows after a send. Without an endpoint it offers the text by e-mail, or says that
// feedback isn't connected (and points to the Contact tab's X row when the build has one).
// Owned by the settings window; the draft is its child.
class FeedbackSettings final : public QWidget
{
    Q_OBJECT
public:
    // telemetry may be null; supportEmail and socialProfile are the build's, if any.
    FeedbackSettings(FeedbackDraft *draft, std::optional<QString> supportEmail, std::optional<QUrl> socialProfile,
                     ThemeStore &themes, Telemetry *telemetry, QWidget *parent = nullptr);

    FeedbackDraft *draft() const { return m_draft; }
    QComboBox *kindPicker() const { return m_kind; }
    QPlainTextEdit *editor() const { return m_editor; }
    QLineEdit *emailField() const { return m_email; }
    QPushButton *sendButton() const { return m_send; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *mailLinkLabel() const { return m_mailLink; }
    QLabel *noteLabel() const { return m_note; }
    QLabel *thanksLabel() const { return m_thanksText; }
    QPushButton *moreButton() const { return m_more; }
    FormSection *section() const { return m_section; }

    // The Send button's action: sends, then the feedback event after a success.
    void send();
    // What the form says in place of sending when the build can neither send nor form a mail
    // link: that feedback isn't connected, and where to share ideas when X is among the
    // Contact tab's links.
    static QString notConnectedNote(bool hasSocialLink);

private:
    void show();
    void showAccent();

    FeedbackDraft *m_draft;
    std::optional<QString> m_supportEmail;
    bool m_hasSocialLink;
    ThemeStore &m_themes;
    Telemetry *m_telemetry;
    FormSection *m_section = nullptr;
    QList<FormRow *> m_composeRows;
    QList<FormRow *> m_thanksRows;
    QComboBox *m_kind = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    QLineEdit *m_email = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_send = nullptr;
    Spinner *m_spinner = nullptr;
    QLabel *m_mailLink = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_thanksIcon = nullptr;
    QLabel *m_thanksText = nullptr;
    QPushButton *m_more = nullptr;
};
