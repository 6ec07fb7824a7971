/*
 * Collects texts from two sources and picks out those that name things of another platform.
 * widgetTexts() walks a widget tree and reads what is set on it now, while Requests sits among the
 * translators and records what is asked of them, which also covers text that is painted and never
 * stored in a widget. Either result goes to its platformNames() overload; both use the same
 * pattern and the same exceptions. Catalogue and Requests act on the whole application, so their
 * scopes decide which wording is seen and what is recorded.
 */
#include "WordingCheck.h"

#include "Wording.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

namespace WordingCheck {

namespace {

// Texts that may keep a platform's names: the advice to turn on Apple Intelligence or change the
// Mac's language never shows on Linux (a local model server is either there or not).
const QStringList &exceptions()
{
    // Compared as whole strings, so a change to the wording in the application, even to a curly
    // apostrophe, has to be made here too. The second one holds placeholders: it matches a
    // recorded source text, but not a widget's text in which %1 and %2 are already filled in.
    static const QStringList list = {
        QStringLiteral("Turn on Apple Intelligence in System Settings › Apple Intelligence & Siri to get detailed "
                       "explanations, written on this Mac."),
        QStringLiteral("Apple Intelligence isn’t available in %1. To get detailed explanations, set your Mac’s language to "
                       "%2 in General › Language & Region, set Siri to the same language, then turn on Apple Intelligence."),
    };
    return list;
}

bool namesAPlatformThing(const QString &text)
{
    // Case matters: "Contents/MacOS" inside an application's path is a folder's name.
    static const QRegularExpression names(
        QStringLiteral("\\bMacs?\\b|\\bFinder\\b|\\bSpotlight\\b|Apple Intelligence|\\bmacOS\\b|System Settings|Full Disk Access"));
    // The word boundaries let "Mac" and "Macs" match but not "Machine".
    return names.match(text).hasMatch();
}

void add(QStringList &texts, const QString &text)
{
    if (!text.isEmpty())
        texts << text;
}

void addActions(QStringList &texts, const QList<QAction *> &actions)
{
    for (const QAction *action : actions) {
        add(texts, action->text());
        // An action without a tooltip of its own returns its text here, so the same words can be
        // added twice; platformNames() drops repeats.
        add(texts, action->toolTip());
    }
}

void addRows(QStringList &texts, const QAbstractItemModel *model, const QModelIndex &parent, int depth)
{
    // Depth starts at 0, so four levels are read. Together with the limit of 200 rows under each
    // parent, this bounds the walk on a large or endlessly nested model.
    if (!model || depth > 3)
        return;
    for (int row = 0; row < std::min(model->rowCount(parent), 200); ++row) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            add(texts, index.data(Qt::DisplayRole).toString());
            add(texts, index.data(Qt::ToolTipRole).toString());
            add(texts, index.data(Qt::AccessibleTextRole).toString());
            // By Qt's convention children hang under the first column, so the other columns are
            // not descended into.
            if (column == 0)
                addRows(texts, model, index, depth + 1);
        }
    }
    for (int column = 0; column < model->columnCount(parent); ++column) {
        add(texts, model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        add(texts, model->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString());
    }
}

} // namespace

Catalogue::Catalogue() : m_installed(Wording::install()) {}

Catalogue::~Catalogue() { Wording::remove(); }

Requests::Requests() { QCoreApplication::installTranslator(this); }

Requests::~Requests() { QCoreApplication::removeTranslator(this); }

QString Requests::translate(const char *context, const char *source, const char *disambiguation, int n) const
{
    if (m_paused)
        return {};
    // Translations can be asked for on any thread, and this method is const, hence the mutable
    // mutex and list.
    std::lock_guard lock(m_mutex);
    // A null disambiguation becomes an empty array here; texts() turns an empty one back into null
    // before it asks again.
    m_requests.append({QByteArray(context), QByteArray(source), QByteArray(disambiguation), n});
    // A null string tells Qt to go on to the next translator.
    return {};
}

QList<std::pair<QString, QString>> Requests::texts() const
{
    // Copied under the lock, so the lock is not held while the translators are asked. Requests
    // from other threads are not recorded while m_paused is set.
    QList<Request> requests;
    {
        std::lock_guard lock(m_mutex);
        requests = m_requests;
    }
    // Asking the translators again must not record again.
    m_paused = true;
    QList<std::pair<QString, QString>> out;
    for (const Request &r : requests) {
        const char *disambiguation = r.disambiguation.isEmpty() ? nullptr : r.disambiguation.constData();
        // The source stays as written while the translation has its number filled in: for n = 3,
        // "%n files" is paired with a text that holds 3.
        out.append({QString::fromUtf8(r.source),
                    QCoreApplication::translate(r.context.constData(), r.source.constData(), disambiguation, r.n)});
    }
    m_paused = false;
    return out;
}

QStringList widgetTexts(const QWidget *root)
{
    QStringList texts;
    // findChildren() goes through all levels but leaves out the root itself, so that is put in
    // first.
    QList<const QWidget *> widgets{root};
    for (const QWidget *child : root->findChildren<QWidget *>())
        widgets << child;
    // The casts are tried independently, not as alternatives. Parts that are widgets themselves,
    // such as the line edit in an editable combo box, get their own turn in this loop.
    for (const QWidget *w : widgets) {
        add(texts, w->windowTitle());
        add(texts, w->toolTip());
        add(texts, w->accessibleName());
        add(texts, w->accessibleDescription());
        addActions(texts, w->actions());
        if (const auto *label = qobject_cast<const QLabel *>(w))
            add(texts, label->text());
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            add(texts, button->text());
        if (const auto *group = qobject_cast<const QGroupBox *>(w))
            add(texts, group->title());
        if (const auto *line = qobject_cast<const QLineEdit *>(w)) {
            add(texts, line->placeholderText());
            add(texts, line->text());
        }
        if (const auto *edit = qobject_cast<const QTextEdit *>(w)) {
            add(texts, edit->placeholderText());
            add(texts, edit->toPlainText());
        }
        if (const auto *edit = qobject_cast<const QPlainTextEdit *>(w)) {
            add(texts, edit->placeholderText());
            add(texts, edit->toPlainText());
        }
        if (const auto *combo = qobject_cast<const QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                add(texts, combo->itemText(i));
        if (const auto *tabs = qobject_cast<const QTabBar *>(w))
            for (int i = 0; i < tabs->count(); ++i) {
                add(texts, tabs->tabText(i));
                add(texts, tabs->tabToolTip(i));
            }
        if (const auto *view = qobject_cast<const QAbstractItemView *>(w))
            addRows(texts, view->model(), QModelIndex(), 0);
    }
    return texts;
}

QStringList platformNames(const QStringList &texts)
{
    QStringList found;
    for (const QString &text : texts)
        if (namesAPlatformThing(text) && !exceptions().contains(text) && !found.contains(text))
            found << text;
    return found;
}

QStringList platformNames(const QList<std::pair<QString, QString>> &requests)
{
    QStringList found;
    // The pattern is tried on the translated text but the exception on the source, so an excepted
    // text stays excepted however it is translated.
    for (const auto &[source, now] : requests)
        if (namesAPlatformThing(now) && !exceptions().contains(source) && !found.contains(now))
            found << now;
    return found;
}

} // namespace WordingCheck
