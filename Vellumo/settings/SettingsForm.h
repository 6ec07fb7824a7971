#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>

class QVBoxLayout;

// The grouped form every settings tab is built from: sections stacked top to bottom, each a
// header, a rounded group of rows with hairlines between them, and a footer. Disabling a row
// dims its title and its control; hidden rows leave no gap or hairline.

// One row: a title at the leading edge and a control at the trailing edge, or one widget
// across the whole width. Owned by its section.
class FormRow final : public QWidget
{
    Q_OBJECT
public:
    FormRow(const QString &title, QWidget *control, QWidget *parent = nullptr);
    explicit FormRow(QWidget *content, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QWidget *control() const { return m_control; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTitleColor();
    QLabel *m_title = nullptr;
    QWidget *m_control = nullptr;
};

// One section of a form. Owned by the form (or page) it is added to.
class FormSection final : public QWidget
{
    Q_OBJECT
public:
    explicit FormSection(const QString &header = QString(), QWidget *parent = nullptr);

    FormRow *addRow(const QString &title, QWidget *control);
    FormRow *addWideRow(QWidget *content);
    // Plain text in the secondary style under the group; empty hides the footer.
    void setFooter(const QString &text);
    void setFooterColor(const QColor &color);
    QLabel *headerLabel() const { return m_header; }
    QLabel *footerLabel() const { return m_footer; }
    QList<FormRow *> rows() const { return m_rows; }

private:
    FormRow *append(FormRow *row);

    QLabel *m_header = nullptr;
    QWidget *m_group = nullptr;
    QVBoxLayout *m_groupLayout = nullptr;
    QLabel *m_footer = nullptr;
    QList<FormRow *> m_rows;
};

// A whole form: sections from top to bottom with the design's spacing.
class SettingsForm final : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsForm(QWidget *parent = nullptr);
    // Takes ownership.
    void addSection(QWidget *section);

private:
    QVBoxLayout *m_layout;
};
