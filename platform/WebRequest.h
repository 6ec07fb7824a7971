#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <functional>
#include <optional>

// One HTTP request to a service address the app may talk to (https, or http on loopback),
// bounded: a time limit, a cap on the answer's size, and redirects only within the same
// origin (never to plain http or another host). The answer comes back later on the calling
// thread's event loop, never inside the call.
namespace WebRequest {

struct Reply {
    int status = 0;                // the HTTP status; 0 when no HTTP answer came
    QByteArray body;               // at most maxBytes (cut there with statusOnly)
    std::optional<QString> error;  // the transport's failure, set only when no HTTP answer came
};

struct Options {
    int timeoutMs = 60000;
    qint64 maxBytes = 1 << 20;
    // The caller decides by the status alone: an answer longer than maxBytes is cut there (the
    // rest is not read) and still counts by its status, instead of failing as too large.
    bool statusOnly = false;
};

// verb "GET" or "POST"; body is sent with POST.
void send(const QNetworkRequest &request, const QByteArray &verb, const QByteArray &body, const Options &options,
          std::function<void(const Reply &)> done);

} // namespace WebRequest
