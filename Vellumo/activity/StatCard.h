#pragma once

#include <QWidget>

class QLabel;

// One figure card of the activity page: a title, the figure in the accent colour and a caption
// on a faint rounded fill. Owned by its page.
class StatCard final : public QWidget
{
    Q_OBJECT

public:
    StatCard(const QString &title, const QString &caption, QWidget *parent = nullptr);

    void setValue(const QString &value);
    void setCaption(const QString &caption);
    void setAccent(const QColor &accent);
    QString value() const;
    QString caption() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_value;
    QLabel *m_caption;
};
