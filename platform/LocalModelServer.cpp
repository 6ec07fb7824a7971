/*
 * Talks to a language model server on this computer over plain HTTP/1.1 and turns its chat answers
 * into text. respond writes the request through an Exchange, ResponseReader undoes the HTTP
 * framing, and the decoded bytes reach a callback in respond that splits them into events and
 * gathers the answer. Failures travel as exceptions, which probe turns into an availability.
 * Probes run on the work pool, and respond asks for a new one as it ends. An exchange blocks its
 * thread but is bounded by deadlines.
 */
#include "LocalModelServer.h"

#include "Cancellation.h"
#include "PartialJson.h"
#include "Tasks.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// How the server's answers map onto the model's errors and availability:
//
//   probe GET <base>/models     200                       -> available
//                               503 (a model still loading) -> notReady
//                               no connection, other status -> unavailable
//   request                     connection refused/reset before the answer -> assetsUnavailable
//                               HTTP 429, or an error event with code 429  -> rateLimited ("busy")
//                               HTTP 503 (loading)                         -> assetsUnavailable
//                               other HTTP status, or an error event       -> otherGeneration
//                               finish_reason "content_filter"             -> guardrailViolation
//                               a refusal field in the delta              -> refusal
//                               data that is not JSON, a stream cut before
//                               its end, a timeout, an answer too large    -> otherGeneration
//                               stop requested                             -> Cancelled

namespace {

using Clock = std::chrono::steady_clock;
using Kind = LanguageModelError::Kind;

[[noreturn]] void fail(Kind kind, const QString &why = {}) { throw LanguageModelError(kind, why); }

// One HTTP/1.1 exchange over a loopback socket, read incrementally.
class Exchange
{
public:
    // Returns once the connection is up. The total deadline starts here, so connecting, sending
    // and receiving share it.
    Exchange(const LocalModelServer::Endpoint &endpoint, const LocalModelServer::Limits &limits, std::stop_token stop)
        : m_limits(limits), m_stop(std::move(stop)), m_deadline(Clock::now() + limits.total)
    {
        QHostAddress address(endpoint.host);
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            auto *a6 = reinterpret_cast<sockaddr_in6 *>(&storage);
            a6->sin6_family = AF_INET6;
            a6->sin6_port = htons(endpoint.port);
            const Q_IPV6ADDR raw = address.toIPv6Address();
            std::memcpy(&a6->sin6_addr, raw.c, 16);
            length = sizeof(sockaddr_in6);
        } else {
            auto *a4 = reinterpret_cast<sockaddr_in *>(&storage);
            a4->sin_family = AF_INET;
            a4->sin_port = htons(endpoint.port);
            a4->sin_addr.s_addr = htonl(address.toIPv4Address());
            length = sizeof(sockaddr_in);
        }
        // Non-blocking, so that waiting happens in wait, where the deadline and the stop request
        // are seen, and not inside connect, send or recv.
        m_fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            fail(Kind::notGeneration, QString::fromLocal8Bit(std::strerror(errno)));
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&storage), length) != 0 && errno != EINPROGRESS)
            fail(Kind::assetsUnavailable, QString::fromLocal8Bit(std::strerror(errno)));
        // A socket turns writable when the attempt ends, whether it worked or not; SO_ERROR then
        // tells which. A refused connection can thus show up at connect or here, and both give
        // assetsUnavailable.
        wait(POLLOUT, std::min(m_deadline, Clock::now() + limits.connect));
        int error = 0;
        socklen_t size = sizeof(error);
        ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0)
            fail(Kind::assetsUnavailable, QString::fromLocal8Bit(std::strerror(error)));
    }
    ~Exchange()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Exchange(const Exchange &) = delete;
    Exchange &operator=(const Exchange &) = delete;

    void send(const QByteArray &data)
    {
        qsizetype sent = 0;
        while (sent < data.size()) {
            wait(POLLOUT, m_deadline);
            // MSG_NOSIGNAL turns a closed connection into an error here; without it SIGPIPE could
            // end the process. The call may take just part of the data, and the rest goes out on
            // the next turn.
            const ssize_t n = ::send(m_fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                fail(Kind::assetsUnavailable, QString::fromLocal8Bit(std::strerror(errno)));
            sent += n;
        }
    }

    // The next bytes of the response; empty at its end (the server closed).
    QByteArray receive()
    {
        while (true) {
            // The idle limit starts afresh at each wait while the total does not: a server that
            // keeps sending small pieces is still cut off at m_deadline.
            wait(POLLIN, std::min(m_deadline, Clock::now() + m_limits.idle));
            char buffer[16384];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n < 0)
                return {}; // reset: the caller sees a cut stream
            // Counts raw bytes, headers and chunk marks included. An answer of exactly
            // responseBytes still passes.
            m_received += n;
            if (m_received > m_limits.responseBytes)
                fail(Kind::otherGeneration, QStringLiteral("the answer is too large"));
            return QByteArray(buffer, n);
        }
    }

private:
    // Waits for events in slices, so a stop request is seen within a tenth of a second.
    void wait(short events, Clock::time_point until)
    {
        while (true) {
            throwIfStopped(m_stop);
            const auto now = Clock::now();
            if (now >= until)
                fail(Kind::otherGeneration, QStringLiteral("the model server did not answer in time"));
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            pollfd p{m_fd, events, 0};
            // With 250 ms left the polls last at most 100, 100 and 50 ms. With less than a
            // millisecond left the count is 0 and poll returns at once, until the clock reaches
            // the deadline.
            const int r = ::poll(&p, 1, int(std::min<long long>(left, 100)));
            // Also true on an error or a hang-up, which the caller's next socket call then
            // reports.
            if (r > 0)
                return;
            if (r < 0 && errno != EINTR)
                fail(Kind::notGeneration, QString::fromLocal8Bit(std::strerror(errno)));
        }
    }

    LocalModelServer::Limits m_limits;
    std::stop_token m_stop;
    Clock::time_point m_deadline;
    int m_fd = -1;
    qint64 m_received = 0;
};

// Reads a response: status and headers, then the body (chunked, sized or to the close),
// handing each decoded piece to onBody.
struct ResponseReader {
    // Status and content type are set before onBody first runs; respond's callback needs both to
    // tell an event stream from a whole body.
    int status = 0;
    QByteArray contentType;

    void read(Exchange &x, const std::function<void(const QByteArray &)> &onBody)
    {
        QByteArray buffer;
        qsizetype headerEnd = -1;
        while ((headerEnd = buffer.indexOf("\r\n\r\n")) < 0) {
            const QByteArray more = x.receive();
            if (more.isEmpty())
                fail(Kind::assetsUnavailable, QStringLiteral("the model server closed the connection"));
            buffer += more;
            if (buffer.size() > 64 * 1024)
                fail(Kind::otherGeneration, QStringLiteral("the model server sent a header too large"));
        }
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        bool ok = false;
        // For "HTTP/1.1 200 OK" the second word is 200. value gives an empty array when that word
        // is missing, so the number fails to parse and the answer is refused below.
        status = statusLine.value(1).toInt(&ok);
        if (!statusLine.value(0).startsWith("HTTP/1.") || !ok)
            fail(Kind::otherGeneration, QStringLiteral("the model server did not answer in HTTP"));
        bool chunked = false;
        // -1 means no length was given; readPlain then reads until the server closes.
        qint64 length = -1;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            if (name == "transfer-encoding" && value.toLower().contains("chunked"))
                chunked = true;
            else if (name == "content-length")
                length = value.toLongLong();
            else if (name == "content-type")
                contentType = value.toLower();
        }
        // What follows the blank line is already body. Chunked framing wins over a length, as
        // HTTP/1.1 demands.
        buffer.remove(0, headerEnd + 4);
        if (chunked)
            readChunked(x, buffer, onBody);
        else
            readPlain(x, buffer, length, onBody);
    }

    // The buffer first holds the bytes that came with the header. With a length of 10 and pieces
    // of 4 and 8 bytes, the first is passed whole; then 4 + 8 >= 10 holds and left(6) passes the
    // rest, dropping 2 extra bytes.
    static void readPlain(Exchange &x, QByteArray buffer, qint64 length, const std::function<void(const QByteArray &)> &onBody)
    {
        qint64 seen = 0;
        while (true) {
            if (length >= 0 && seen + buffer.size() >= length) {
                onBody(buffer.left(length - seen));
                return;
            }
            if (!buffer.isEmpty()) {
                seen += buffer.size();
                onBody(buffer);
            }
            buffer = x.receive();
            if (buffer.isEmpty()) {
                if (length >= 0)
                    fail(Kind::otherGeneration, QStringLiteral("the model server closed the connection mid-answer"));
                return;
            }
        }
    }

    static void readChunked(Exchange &x, QByteArray buffer, const std::function<void(const QByteArray &)> &onBody)
    {
        // Grows the buffer to at least need bytes and treats a close before that as a cut answer.
        // It may read more, which stays in the buffer for the next chunk.
        const auto fill = [&](qsizetype need) {
            while (buffer.size() < need) {
                const QByteArray more = x.receive();
                if (more.isEmpty())
                    fail(Kind::otherGeneration, QStringLiteral("the model server closed the connection mid-answer"));
                buffer += more;
            }
        };
        while (true) {
            qsizetype lineEnd;
            while ((lineEnd = buffer.indexOf("\r\n")) < 0) {
                if (buffer.size() > 1024)
                    fail(Kind::otherGeneration, QStringLiteral("the model server sent a broken chunk"));
                fill(buffer.size() + 1);
            }
            bool ok = false;
            // The size is hexadecimal and may carry an extension after a semicolon: "1a;x=y" gives
            // 26.
            const qint64 size = buffer.left(lineEnd).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                fail(Kind::otherGeneration, QStringLiteral("the model server sent a broken chunk"));
            buffer.remove(0, lineEnd + 2);
            if (size == 0)
                return;
            // The two extra bytes are the CR LF that closes the chunk; they are removed with it
            // but not passed on.
            fill(size + 2);
            onBody(buffer.left(size));
            buffer.remove(0, size + 2);
        }
    }
};

QByteArray requestHead(const char *method, const LocalModelServer::Endpoint &endpoint, const QString &path, qsizetype bodySize)
{
    // An IPv6 address needs brackets, or its colons would run into the one before the port.
    const QString host = endpoint.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(endpoint.host) : endpoint.host;
    // Encoding keeps a space or a line break in the path from splitting the request line; slashes
    // stay as they are.
    QByteArray head = QByteArray(method) + ' ' + QUrl::toPercentEncoding(path, "/") + " HTTP/1.1\r\n";
    head += "Host: " + host.toLatin1() + ':' + QByteArray::number(endpoint.port) + "\r\n";
    // Connection: close asks the server to close after its answer, which is the end mark of a body
    // with neither length nor chunks.
    head += "Accept: text/event-stream, application/json\r\nConnection: close\r\n";
    if (bodySize >= 0)
        head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(bodySize) + "\r\n";
    return head + "\r\n";
}

QString joinPath(const QString &base, const char *tail) { return base + QLatin1String(tail); }

// An error object of the protocol: 429 is "busy", anything else a generation failure.
[[noreturn]] void failWithError(const QJsonValue &error)
{
    // The error may be an object or a bare string; for a string the object is empty and the string
    // itself becomes the message.
    const QJsonObject o = error.toObject();
    const QString message = o.value(QStringLiteral("message")).toString(error.toString());
    const QJsonValue code = o.value(QStringLiteral("code"));
    if (code.toInt() == 429 || code.toString() == QLatin1String("429") || o.value(QStringLiteral("type")).toString() == QLatin1String("rate_limit_exceeded"))
        fail(Kind::rateLimited, message);
    fail(Kind::otherGeneration, message);
}

} // namespace

std::optional<LocalModelServer::Endpoint> LocalModelServer::loopbackEndpoint(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // Exchange speaks no TLS, so https is refused. An address with user info is refused too, since
    // requestHead sends no credentials.
    if (!url.isValid() || url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        host = QStringLiteral("127.0.0.1"); // never asks a resolver what localhost is
    const QHostAddress address(host);
    if (address.isNull() || !address.isLoopback())
        return std::nullopt;
    Endpoint e;
    e.host = address.toString();
    e.port = quint16(url.port(80));
    // Takes a base path or the full chat path: /v1/, /v1/chat/completions and an empty path each
    // end up as /v1.
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.endsWith(QLatin1String("/chat/completions")))
        path.chop(int(qstrlen("/chat/completions")));
    e.basePath = path.isEmpty() ? QStringLiteral("/v1") : path;
    return e;
}

std::shared_ptr<LanguageModel> LocalModelServer::fromEnvironment()
{
    const QString url = qEnvironmentVariable("VELLUMO_LANGUAGE_MODEL_URL");
    const std::optional<Endpoint> endpoint = url.isEmpty() ? std::nullopt : loopbackEndpoint(url);
    if (!endpoint) {
        if (!url.isEmpty())
            qWarning("VELLUMO_LANGUAGE_MODEL_URL must be an http:// address on this computer (127.0.0.1, ::1 or localhost); it is ignored");
        return std::make_shared<NoLanguageModel>();
    }
    auto server = std::make_shared<LocalModelServer>(*endpoint, qEnvironmentVariable("VELLUMO_LANGUAGE_MODEL_NAME"));
    server->refreshAvailability();
    return server;
}

LocalModelServer::LocalModelServer(Endpoint endpoint, QString modelName)
    : LocalModelServer(std::move(endpoint), std::move(modelName), Limits())
{
}

LocalModelServer::LocalModelServer(Endpoint endpoint, QString modelName, Limits limits)
    : m_endpoint(std::move(endpoint)), m_model(std::move(modelName)), m_limits(limits)
{
}

LanguageModel::Availability LocalModelServer::probe() const
{
    Limits limits = m_limits;
    limits.total = std::chrono::milliseconds(5000);
    limits.idle = limits.total;
    limits.responseBytes = 1024 * 1024;
    try {
        Exchange x(m_endpoint, limits, std::stop_token());
        x.send(requestHead("GET", m_endpoint, joinPath(m_endpoint.basePath, "/models"), -1));
        ResponseReader reader;
        // The body is dropped but still read to its end, so one over the limit throws and counts
        // as unavailable even after a 200.
        reader.read(x, [](const QByteArray &) {});
        if (reader.status == 200)
            return Availability::available;
        if (reader.status == 503)
            return Availability::notReady;
    } catch (const std::exception &) {
    }
    return Availability::unavailable;
}

void LocalModelServer::refreshAvailability(std::function<void()> done)
{
    {
        // A call during a running probe starts no second one; its callback joins the list and is
        // told when that probe ends.
        std::lock_guard lock(m_state->mutex);
        if (done)
            m_state->waiting.push_back(std::move(done));
        if (m_state->probing)
            return;
        m_state->probing = true;
    }
    // The probe holds copies, never this object.
    const LocalModelServer copy(m_endpoint, m_model, m_limits);
    Tasks::workPool().start([copy, state = m_state]() {
        const Availability answer = copy.probe();
        std::vector<std::function<void()>> waiting;
        {
            // Storing the answer, clearing probing and taking the list happen under one lock, so a
            // callback added later finds probing false and starts its own probe instead of waiting
            // in a list nobody empties.
            std::lock_guard lock(state->mutex);
            state->availability.store(int(answer));
            state->probing = false;
            waiting.swap(state->waiting);
        }
        // Called without the lock, on the pool's thread, so a callback may itself call
        // refreshAvailability; one that touches the GUI must move to the GUI thread first.
        for (const auto &told : waiting)
            told();
    });
}

// Blocks the calling thread until the answer is whole, and calls onPartial on that thread.
// Failures and a stop request leave as exceptions, even after partial text was delivered.
QString LocalModelServer::respond(const Request &request, const std::function<void(const QString &)> &onPartial,
                                  std::stop_token stop)
{
    // The answer's shape, told in words: local servers differ in how they take a schema.
    QStringList fields;
    for (const auto &[name, guide] : request.fields)
        fields << QStringLiteral("\"%1\": %2").arg(name, guide);
    const QString system = request.instructions
                           + QStringLiteral("\n\nAnswer with one JSON object and nothing else, with these string fields in this order:\n")
                           + fields.join(QLatin1Char('\n'));
    QJsonObject body{
        {QStringLiteral("stream"), true},
        {QStringLiteral("temperature"), 0},
        {QStringLiteral("response_format"), QJsonObject{{QStringLiteral("type"), QStringLiteral("json_object")}}},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), system}},
                    QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), request.prompt}}}},
    };
    if (!m_model.isEmpty())
        body.insert(QStringLiteral("model"), m_model);
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);

    // Whatever happens, the next availability comes from a fresh probe.
    struct Refresh {
        // Declared before the Exchange, so it is destroyed after it: the connection is closed
        // before the probe is queued. It also runs when an exception leaves respond.
        LocalModelServer *self;
        ~Refresh() { self->refreshAvailability(); }
    } refresh{this};

    Exchange x(m_endpoint, m_limits, stop);
    x.send(requestHead("POST", m_endpoint, joinPath(m_endpoint.basePath, "/chat/completions"), json.size()) + json);

    QString answer;
    // Tells a complete answer from a stream that just stopped; without it a cut answer would be
    // returned as if whole.
    bool finished = false;
    QByteArray pending; // an event-stream line not yet complete, or a whole JSON body
    ResponseReader reader;
    // Takes one JSON document, either a stream event or a whole body. An event with no choices and
    // no error gives empty objects below and changes nothing.
    const auto handleEvent = [&](const QByteArray &data) {
        if (data == "[DONE]") {
            finished = true;
            return;
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            fail(Kind::otherGeneration, QStringLiteral("the model server sent something that is not JSON"));
        const QJsonObject o = doc.object();
        if (o.contains(QStringLiteral("error")))
            failWithError(o.value(QStringLiteral("error")));
        const QJsonObject choice = o.value(QStringLiteral("choices")).toArray().at(0).toObject();
        const QJsonObject delta = choice.contains(QStringLiteral("delta")) ? choice.value(QStringLiteral("delta")).toObject()
                                                                           : choice.value(QStringLiteral("message")).toObject();
        if (!delta.value(QStringLiteral("refusal")).toString().isEmpty())
            fail(Kind::refusal);
        const QString piece = delta.value(QStringLiteral("content")).toString();
        if (!piece.isEmpty()) {
            // onPartial gets the text so far, not the piece: pieces "Hel" and "lo" lead to calls
            // with "Hel" and "Hello".
            answer += piece;
            if (answer.size() > m_limits.answerChars)
                fail(Kind::otherGeneration, QStringLiteral("the answer is too long"));
            onPartial(answer);
        }
        // A null or missing reason becomes an empty string, which means more is to come. Any
        // reason other than content_filter marks the answer as finished.
        const QString reason = choice.value(QStringLiteral("finish_reason")).toString();
        if (reason == QLatin1String("content_filter"))
            fail(Kind::guardrailViolation);
        if (!reason.isEmpty())
            finished = true;
    };
    reader.read(x, [&](const QByteArray &bytes) {
        pending += bytes;
        if (reader.status != 200 || !reader.contentType.startsWith("text/event-stream"))
            return; // a whole body, read below
        qsizetype end;
        // Network pieces break lines anywhere, so a line is handled once its line break is there,
        // and the rest waits in pending for the next bytes.
        while ((end = pending.indexOf('\n')) >= 0) {
            QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            // Blank lines, comments and other event fields are passed over. Once finished, later
            // events are ignored, but the body is still read to its end.
            if (line.startsWith("data:") && !finished)
                handleEvent(line.mid(5).trimmed());
        }
    });
    if (reader.status == 429)
        fail(Kind::rateLimited);
    if (reader.status == 503)
        fail(Kind::assetsUnavailable, QStringLiteral("the model is still loading"));
    if (reader.status != 200) {
        // With a status other than 200 the callback left the body whole in pending, so an error
        // object in it can choose the kind and give the message.
        const QJsonDocument doc = QJsonDocument::fromJson(pending);
        if (doc.isObject() && doc.object().contains(QStringLiteral("error")))
            failWithError(doc.object().value(QStringLiteral("error")));
        fail(Kind::otherGeneration, QStringLiteral("the model server answered %1").arg(reader.status));
    }
    if (!reader.contentType.startsWith("text/event-stream")) {
        // A server that answered in one piece.
        handleEvent(pending.trimmed());
        // A whole body may lack finish_reason; having some text is then enough.
        if (!finished)
            finished = !answer.isEmpty();
    }
    if (!finished)
        fail(Kind::otherGeneration, QStringLiteral("the model server stopped mid-answer"));
    return answer;
}
