#pragma once

#include "FocusRingButton.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class ThemeStore;

// The links of the Contact tab, from the build's settings.
struct ContactLinks {
    std::optional<QUrl> socialProfile;
    QString socialHandle;
    std::optional<QUrl> community;
    std::optional<QString> supportEmail;
    std::optional<QUrl> donation;

    static ContactLinks fromBuild();
    // The e-mail row's link: a mailto link to the support address, when it makes one.
    std::optional<QUrl> mailTo() const;
};

struct ContactRowData {
    QString icon;
    QString title;
    QString detail;
    QUrl url;
    bool operator==(const ContactRowData &) const = default;
};

// One link row: symbol, title, detail and an arrow; a click anywhere on it opens the link.
// Owned by its section.
class ContactRow final : public FocusRingButton
{
    Q_OBJECT
public:
    ContactRow(const ContactRowData &data, ThemeStore &themes, QWidget *parent = nullptr);
    const ContactRowData &data() const { return m_data; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ContactRowData m_data;
    ThemeStore &m_themes;
};

// The Contact tab: "Contact us" (social profile, community, e-mail, each when the build has
// it) and the donation row. Owned by the settings window.
class ContactSettings final : public QWidget
{
    Q_OBJECT
public:
    ContactSettings(const ContactLinks &links, ThemeStore &themes, QWidget *parent = nullptr);

    static QList<ContactRowData> contactRows(const ContactLinks &links);
    static QList<ContactRowData> donationRows(const ContactLinks &links);
    QList<ContactRow *> rows() const { return m_rows; }

private:
    QList<ContactRow *> m_rows;
};
