#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Whether the user's first preferred language keeps the model from being used, and what to
// switch to. Languages are BCP 47 tags ("en-US", "en", "fr-CA").
namespace LanguageAdvice {

struct Advice {
    QString language;  // the display name of the user's language
    QString supported; // "English (United Kingdom) or English (United States)", or the fallback
    bool operator==(const Advice &) const = default;
};

// The display name of a tag ("en-US" -> "English (United States)"); the tag when there is none.
using Namer = std::function<QString(const QString &tag)>;
QString systemName(const QString &tag);

std::optional<Advice> advice(const QStringList &preferredLanguages, const QStringList &supportedLanguages,
                             const Namer &name = &systemName);

} // namespace LanguageAdvice
