#include "PlainTextLabels.h"

#include "ChildLookup.h"

#include <QLabel>
#include <QTextDocument>
#include <QTextOption>

namespace PlainTextLabels {

void apply(QWidget *root)
{
    if (!root)
        return;
    QList<QLabel *> labels = ChildLookup::findAll<QLabel>(root);
    if (auto *label = qobject_cast<QLabel *>(root))
        labels.append(label);
    for (QLabel *label : labels) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
        label->setTextInteractionFlags(label->textInteractionFlags() & ~Qt::LinksAccessibleByMouse
                                       & ~Qt::LinksAccessibleByKeyboard);
        // A selectable label lays out through a text document, which would take each paragraph's
        // direction from its first strong letter, isolates or not: a sentence that opens with a
        // right-to-left name would read backwards. Paragraphs go the interface's way.
        for (QTextDocument *document : ChildLookup::findAll<QTextDocument>(label)) {
            QTextOption option = document->defaultTextOption();
            if (option.textDirection() == label->layoutDirection())
                continue;
            option.setTextDirection(label->layoutDirection());
            document->setDefaultTextOption(option);
            label->update();
        }
    }
}

} // namespace PlainTextLabels
