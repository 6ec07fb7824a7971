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

// The catalogue of the resource at path, installed on the application; null when it cannot be.
QTranslator *installed(const QString &path)
{
    initWordingResources();
    auto *translator = new QTranslator;
    if (!translator->load(path) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}
} // namespace

bool installPluralForms()
{
    // Lives until the process ends. The two catalogues share no text, so their order is free.
    static QTranslator *forms = nullptr;
    if (!forms)
        forms = installed(QStringLiteral(":/wording/plurals.qm"));
    return forms != nullptr;
}

bool install()
{
    if (!catalogue())
        catalogue() = installed(QStringLiteral(":/wording/linux.qm"));
    return catalogue() != nullptr;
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
