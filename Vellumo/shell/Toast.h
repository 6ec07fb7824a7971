#pragma once

#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

// One short notice at the bottom of the main window. Shown by storing it in the model's
// toast; the overlay clears it again after its delay. Every notice has a fresh id, so two
// notices with the same texts are still different notices.
struct Toast {
    enum class Kind { success, warning };

    struct Action {
        QString title;
        std::function<void()> perform; // runs on the GUI thread
    };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::success;
    QString title;
    QString detail;
    std::optional<Action> action;

    static Toast make(Kind kind, const QString &title, const QString &detail = QString(),
                      std::optional<Action> action = std::nullopt)
    {
        Toast t;
        t.kind = kind;
        t.title = title;
        t.detail = detail;
        t.action = std::move(action);
        return t;
    }

    // How long a notice stays when the pointer is not over it.
    static std::chrono::milliseconds dismissDelay(Kind kind)
    {
        return kind == Kind::warning ? std::chrono::milliseconds(7000) : std::chrono::milliseconds(4000);
    }

    // Opens the user's Trash in the file manager (trash:///, else its files/ folder). The
    // result is ignored.
    static void openTrash();
    // The "Open Trash" button of the notices that moved items to the Trash.
    static Action openTrashAction();
    // Their detail line.
    static QString openTrashDetail();
};
