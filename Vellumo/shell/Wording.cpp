#include "Wording.h"

#include <QCoreApplication>
#include <QTranslator>

static void initWordingResources() { Q_INIT_RESOURCE(wording); }

namespace Wording {

namespace {
// Lives until the process ends or remove(); installed on the application while it lives.
QTranslator *&catalogue()
{
    static QTranslator *translator = nullptr;
    return translator;
}
} // namespace

bool install()
{
    if (catalogue())
        return true;
    initWordingResources();
    auto *translator = new QTranslator;
    if (!translator->load(QStringLiteral(":/wording/linux.qm")) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    catalogue() = translator;
    return true;
}

void remove()
{
    if (!catalogue())
        return;
    QCoreApplication::removeTranslator(catalogue());
    delete catalogue();
    catalogue() = nullptr;
}

} // namespace Wording
