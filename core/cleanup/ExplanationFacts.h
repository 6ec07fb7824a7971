#pragma once

#include "RunningSystem.h"
#include "SafeToDelete.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The texts handed to the on-device language model: its fixed instructions, and the facts of
// one item, which repeat the item's final verdict so the explanation cannot contradict it.
namespace SafeToDelete {

struct ContentItem {
    QString name;
    std::optional<qint64> bytes;

    bool operator==(const ContentItem &) const = default;
};

// Reads no files.
QString explanationFacts(const QString &path, Level level, const QString &summary, const QStringList &reasons,
                         const Facts &facts, std::optional<qint64> size, const QList<ContentItem> &contents,
                         const QString &home, const QDateTime &now);

// The folder's visible entries in plain name order, without sizes; empty when it cannot be listed.
QList<ContentItem> childNames(const QString &folder);

// The model's fixed instructions, naming the computer and the system it explains.
QString explanationInstructions(const RunningSystem &where);

} // namespace SafeToDelete
