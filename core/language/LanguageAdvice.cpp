/*
 * Compares the first preferred language with the supported ones and, when none matches, builds the
 * names to show. advice() parses both sides into language and region and decides on these parts
 * alone. The Namer, systemName() by default, then turns tags into display names. Nothing is kept
 * between calls.
 */
#include "LanguageAdvice.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

namespace LanguageAdvice {

namespace {

struct Tag {
    QString language;
    QString region;
};

// "en-US", "en_US", "zh-Hans-CN": the language code and the region when there is one.
Tag parse(const QString &tag)
{
    const QStringList parts = QString(tag).replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'), Qt::SkipEmptyParts);
    Tag t;
    // An empty language marks a tag that can't be used, and advice() then gives no advice.
    if (parts.isEmpty() || parts[0].size() < 2 || parts[0].size() > 3)
        return t;
    for (const QChar c : parts[0])
        if (!(c.isLetter() && c.unicode() < 128))
            return t;
    t.language = parts[0].toLower();
    // In "zh-Hans-CN" the four-letter part is passed over and CN becomes the region; "es-419"
    // gives 419.
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts[i].size() == 2 || (parts[i].size() == 3 && parts[i][0].isDigit())) {
            t.region = parts[i].toUpper();
            break;
        }
    return t;
}

QString joined(const Tag &t) { return t.region.isEmpty() ? t.language : t.language + QLatin1Char('-') + t.region; }

} // namespace

QString systemName(const QString &tag)
{
    const QLocale locale(QString(tag).replace(QLatin1Char('-'), QLatin1Char('_')));
    if (locale.language() == QLocale::C)
        return tag;
    const QString language = QLocale::languageToString(locale.language());
    // QLocale fills in a likely territory even for a bare "en", so it is shown only when the tag
    // itself names a region.
    if (!parse(tag).region.isEmpty())
        return QStringLiteral("%1 (%2)").arg(language, QLocale::territoryToString(locale.territory()));
    return language;
}

std::optional<Advice> advice(const QStringList &preferred, const QStringList &supportedLanguages, const Namer &name)
{
    if (preferred.isEmpty())
        return std::nullopt;
    const Tag user = parse(preferred.first());
    if (user.language.isEmpty())
        return std::nullopt;
    QStringList candidates;
    for (const QString &s : supportedLanguages) {
        const Tag supported = parse(s);
        if (supported.language != user.language)
            continue;
        // A user tag without a region accepts any region: "en" matches "en-US". "en-AU" matches
        // neither "en-US" nor "en-GB", so both become candidates.
        if (user.region.isEmpty() || supported.region == user.region)
            return std::nullopt; // the language is supported
        candidates.append(name(joined(supported)));
    }
    // Sorted by display name, whatever the order of the supported list; three names read "A, B or
    // C".
    std::sort(candidates.begin(), candidates.end());
    Advice a;
    a.language = name(preferred.first());
    if (candidates.isEmpty())
        a.supported = QCoreApplication::translate("DetailedExplanations", "a supported language such as English (US)");
    else if (candidates.size() == 1)
        a.supported = candidates.first();
    else
        a.supported = candidates.mid(0, candidates.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + candidates.last();
    return a;
}

} // namespace LanguageAdvice
