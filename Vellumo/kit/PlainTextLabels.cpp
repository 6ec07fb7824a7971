#include "PlainTextLabels.h"

#include <QLabel>

namespace PlainTextLabels {

void apply(QWidget *root)
{
    if (!root)
        return;
    QList<QLabel *> labels = root->findChildren<QLabel *>();
    if (auto *label = qobject_cast<QLabel *>(root))
        labels.append(label);
    for (QLabel *label : labels) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
        label->setTextInteractionFlags(label->textInteractionFlags() & ~Qt::LinksAccessibleByMouse
                                       & ~Qt::LinksAccessibleByKeyboard);
    }
}

} // namespace PlainTextLabels
