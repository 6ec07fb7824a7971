// The local model server provider against a loopback stub server: streamed chunks, errors,
// cut and hanging connections, garbage, endless streams, and the loopback-only rule.
#include "Cancellation.h"
#include "LocalModelServer.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A server on 127.0.0.1 that answers each connection with the next script: it reads the
// request (at most 1 MiB, for at most 5 s), sends the script's pieces with their delays, then
// closes, or holds the connection open until the test ends.
class StubServer
{
public:
    struct Piece {
        QByteArray bytes;
        std::chrono::milliseconds delay{0};
    };
    struct Script {
        QList<Piece> pieces;
        bool hold = false; // keep the connection open after the last piece
        bool endless = false; // repeat the last piece until the client goes
    };

    StubServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(m_listen, 8), 0);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~StubServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }

    quint16 port() const { return m_port; }
    void add(Script s)
    {
        std::lock_guard lock(m_mutex);
        m_scripts.append(std::move(s));
    }
    QList<QByteArray> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    bool waitFor(int fd, short events, int ms)
    {
        pollfd p{fd, events, 0};
        return ::poll(&p, 1, ms) > 0;
    }

    void run()
    {
        while (!m_stop) {
            if (!waitFor(m_listen, POLLIN, 50))
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            serve(fd);
            ::close(fd);
        }
    }

    void serve(int fd)
    {
        QByteArray request;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (request.size() < 1024 * 1024 && std::chrono::steady_clock::now() < deadline) {
            const qsizetype end = request.indexOf("\r\n\r\n");
            if (end >= 0) {
                const qsizetype lengthAt = request.toLower().indexOf("content-length:");
                const qint64 length = lengthAt < 0 ? 0 : request.mid(lengthAt + 15, request.indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toLongLong();
                if (request.size() >= end + 4 + length)
                    break;
            }
            if (!waitFor(fd, POLLIN, 50))
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, n);
        }
        Script script;
        {
            std::lock_guard lock(m_mutex);
            m_requests.append(request);
            if (!m_scripts.isEmpty())
                script = m_scripts.takeFirst();
        }
        for (qsizetype i = 0; i < script.pieces.size() && !m_stop; ++i) {
            std::this_thread::sleep_for(script.pieces[i].delay);
            if (::send(fd, script.pieces[i].bytes.constData(), size_t(script.pieces[i].bytes.size()), MSG_NOSIGNAL) < 0)
                return;
            if (script.endless && i + 1 == script.pieces.size())
                --i;
        }
        while (script.hold && !m_stop)
            std::this_thread::sleep_for(20ms);
    }

    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QList<Script> m_scripts;
    QList<QByteArray> m_requests;
    std::thread m_thread;
};

QByteArray chunk(const QByteArray &data) { return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n"; }
QByteArray event(const QString &content)
{
    return "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + content.toUtf8() + "\"}}]}\n\n";
}
const QByteArray kStreamHead = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";

LocalModelServer server(quint16 port, LocalModelServer::Limits limits = {})
{
    return LocalModelServer({QStringLiteral("127.0.0.1"), port, QStringLiteral("/v1")}, QStringLiteral("tiny"), limits);
}

LanguageModel::Request request()
{
    return {QStringLiteral("Be brief."), QStringLiteral("Path: ~/x"), {{QStringLiteral("whatItIs"), QStringLiteral("What it is.")}}};
}

// The kind of the error respond() throws, or none when it succeeds.
std::optional<LanguageModelError::Kind> failureOf(LocalModelServer &s, std::stop_token stop = {})
{
    try {
        s.respond(request(), [](const QString &) {}, stop);
    } catch (const LanguageModelError &e) {
        return e.kind;
    }
    return std::nullopt;
}

} // namespace

TEST(LocalModelServer, StreamsCumulativePartialsFromChunks)
{
    StubServer stub;
    stub.add({{{kStreamHead, 0ms},
               {chunk(event("{\\\"whatItIs\\\": \\\"A ")), 20ms},
               {chunk(event("cache") + event("\\\"}")), 20ms},
               {chunk("data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n"), 0ms},
               {chunk("data: [DONE]\n\n") + "0\r\n\r\n", 0ms}}});
    LocalModelServer s = server(stub.port());
    QStringList partials;
    const QString answer = s.respond(request(), [&](const QString &p) { partials << p; }, {});
    EXPECT_EQ(answer, QStringLiteral("{\"whatItIs\": \"A cache\"}"));
    EXPECT_EQ(partials, QStringList({"{\"whatItIs\": \"A ", "{\"whatItIs\": \"A cache", "{\"whatItIs\": \"A cache\"}"}));
    const QByteArray sent = stub.requests().value(0);
    EXPECT_TRUE(sent.startsWith("POST /v1/chat/completions HTTP/1.1\r\n"));
    EXPECT_TRUE(sent.contains("\"stream\":true"));
    EXPECT_TRUE(sent.contains("\"temperature\":0"));
    EXPECT_TRUE(sent.contains("\"model\":\"tiny\""));
    EXPECT_TRUE(sent.contains("Path: ~/x"));
}

TEST(LocalModelServer, FailuresMapToTheirKinds)
{
    using Kind = LanguageModelError::Kind;
    const struct {
        const char *name;
        StubServer::Script script;
        std::optional<Kind> kind;
    } cases[] = {
        {"429", {{{"HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\n\r\n", 0ms}}}, Kind::rateLimited},
        {"503 loading", {{{"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n", 0ms}}}, Kind::assetsUnavailable},
        {"500", {{{"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 2\r\n\r\nno", 0ms}}}, Kind::otherGeneration},
        {"error event 429",
         {{{kStreamHead + chunk("data: {\"error\":{\"code\":429,\"message\":\"busy\"}}\n\n"), 0ms}}},
         Kind::rateLimited},
        {"content filter",
         {{{kStreamHead + chunk("data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"content_filter\"}]}\n\n"), 0ms}}},
         Kind::guardrailViolation},
        {"cut mid-stream", {{{kStreamHead + chunk(event("{\\\"whatItIs\\\": \\\"A")), 0ms}}}, Kind::otherGeneration},
        {"cut inside a chunk", {{{kStreamHead + "40\r\ndata: {\"cho", 0ms}}}, Kind::otherGeneration},
        {"garbage data", {{{kStreamHead + chunk("data: <html>nope</html>\n\n"), 0ms}}}, Kind::otherGeneration},
        {"not HTTP", {{{"SSH-2.0-OpenSSH\r\n\r\n", 0ms}}}, Kind::otherGeneration},
        {"closed at once", {{}}, Kind::assetsUnavailable},
        {"one JSON body",
         {{{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 65\r\n\r\n"
            "{\"choices\":[{\"message\":{\"content\":\"{}\"},\"finish_reason\":\"stop\"}]}",
            0ms}}},
         std::nullopt},
    };
    for (const auto &c : cases) {
        StubServer stub;
        stub.add(c.script);
        LocalModelServer s = server(stub.port());
        EXPECT_EQ(failureOf(s), c.kind) << c.name;
    }
}

TEST(LocalModelServer, HangsAndEndlessStreamsAreBounded)
{
    LocalModelServer::Limits limits;
    limits.idle = 300ms;
    limits.total = 2s;
    limits.responseBytes = 64 * 1024;
    {
        StubServer stub;
        stub.add({{{kStreamHead + chunk(event("{")), 0ms}}, true});
        LocalModelServer s = server(stub.port(), limits);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(failureOf(s), LanguageModelError::Kind::otherGeneration);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    }
    {
        StubServer stub;
        stub.add({{{kStreamHead, 0ms}, {chunk(event("blah ")), 0ms}}, false, true});
        LocalModelServer s = server(stub.port(), limits);
        EXPECT_EQ(failureOf(s), LanguageModelError::Kind::otherGeneration);
    }
    {
        // A request that is stopped ends at once with the cancellation error.
        StubServer stub;
        stub.add({{{kStreamHead, 0ms}}, true});
        LocalModelServer s = server(stub.port());
        std::stop_source source;
        std::thread stopper([&] {
            // Stopped once the request is under way: the server has it.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (stub.requests().isEmpty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
            source.request_stop();
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(s.respond(request(), [](const QString &) {}, source.get_token()), Cancelled);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        stopper.join();
    }
}

TEST(LocalModelServer, ProbeReportsAvailability)
{
    const struct {
        QByteArray answer;
        LanguageModel::Availability availability;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"data\":[]}", LanguageModel::Availability::available},
        {"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n", LanguageModel::Availability::notReady},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", LanguageModel::Availability::unavailable},
    };
    for (const auto &c : cases) {
        StubServer stub;
        stub.add({{{c.answer, 0ms}}});
        EXPECT_EQ(server(stub.port()).probe(), c.availability) << c.answer.constData();
        EXPECT_TRUE(stub.requests().value(0).startsWith("GET /v1/models HTTP/1.1\r\n"));
    }
    // Nothing listening.
    quint16 closed = 0;
    {
        StubServer stub;
        closed = stub.port();
    }
    EXPECT_EQ(server(closed).probe(), LanguageModel::Availability::unavailable);
    // Unprobed, it says unavailable; the background refresh brings the answer.
    StubServer stub;
    stub.add({{{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 200ms}}});
    LocalModelServer s = server(stub.port());
    EXPECT_EQ(s.availability(), LanguageModel::Availability::unavailable);
    // A refresh asked for while one runs joins it: both hear the one answer.
    std::atomic<int> told{0};
    s.refreshAvailability([&] { ++told; });
    s.refreshAvailability([&] { ++told; });
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (told < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(told.load(), 2);
    EXPECT_EQ(stub.requests().size(), 1);
    EXPECT_EQ(s.availability(), LanguageModel::Availability::available);
}

TEST(LocalModelServer, OnlyLoopbackAddressesAreAccepted)
{
    using E = LocalModelServer::Endpoint;
    const struct {
        const char *url;
        std::optional<E> endpoint;
    } cases[] = {
        {"http://127.0.0.1:8080/v1", E{"127.0.0.1", 8080, "/v1"}},
        {"http://127.9.8.7:1234", E{"127.9.8.7", 1234, "/v1"}},
        {"http://localhost:11434/v1/", E{"127.0.0.1", 11434, "/v1"}},
        {"http://[::1]:8080/v1/chat/completions", E{"::1", 8080, "/v1"}},
        {"http://127.0.0.1/api/v1", E{"127.0.0.1", 80, "/api/v1"}},
        {"https://127.0.0.1:8080/v1", std::nullopt},
        {"http://192.168.1.20:8080/v1", std::nullopt},
        {"http://0.0.0.0:8080", std::nullopt},
        {"http://example.com/v1", std::nullopt},
        {"http://localhost.example.com/v1", std::nullopt},
        {"http://127.0.0.1.example.com/v1", std::nullopt},
        {"http://user:secret@127.0.0.1/v1", std::nullopt},
        {"http://[::ffff:8.8.8.8]/v1", std::nullopt},
        {"ftp://127.0.0.1/", std::nullopt},
        {"127.0.0.1:8080", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocalModelServer::loopbackEndpoint(QString::fromUtf8(c.url)), c.endpoint) << c.url;

    qputenv("VELLUMO_LANGUAGE_MODEL_URL", "http://10.0.0.1:8080/v1");
    const std::shared_ptr<LanguageModel> refused = LocalModelServer::fromEnvironment();
    EXPECT_EQ(refused->availability(), LanguageModel::Availability::unavailable);
    EXPECT_FALSE(dynamic_cast<LocalModelServer *>(refused.get()));
    qunsetenv("VELLUMO_LANGUAGE_MODEL_URL");
    EXPECT_FALSE(dynamic_cast<LocalModelServer *>(LocalModelServer::fromEnvironment().get()));
}
