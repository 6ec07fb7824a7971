/*
 * Serves HTTP on the loopback interface from inside the test's own event loop, so nothing is
 * accepted, read or answered unless that loop runs. Each socket gets its own buffer, which fills
 * until one whole request is there; the request is then recorded, announced and answered, in that
 * order. The stub's public fields are read only when the answer is written.
 */
#include "AlertFakes.h"

#include <QEventLoop>
#include <QTcpSocket>

namespace {
constexpr int kMaxRequestBytes = 1 << 20;
}

HttpStub::HttpStub()
{
    // No port is given, so the system picks a free one; url() reads it back from the server.
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

QUrl HttpStub::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void HttpStub::serve(QTcpSocket *socket)
{
    socket->setParent(this);
    // Shared with the handler below, which runs once per arrival, so that a request split over
    // several arrivals adds up.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        if (buffer->size() > kMaxRequestBytes) {
            socket->abort();
            return;
        }
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "content-type")
                request.contentType = value;
        }
        // The body is not all here yet: the next arrival parses the request again from its start.
        // With headerEnd 40 and a length of 10, 54 bytes are needed. Without a Content-Length, the
        // length stays 0.
        if (buffer->size() < headerEnd + 4 + length)
            return;
        request.body = buffer->mid(headerEnd + 4, length);
        buffer->remove(0, headerEnd + 4 + length);
        requests.append(request);
        // Emitted before the answer is built, so a directly connected slot can still set status,
        // headers, body or answer for this very request.
        emit received();
        if (answer) {
            QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Stub\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\nConnection: close\r\n";
            for (const QByteArray &header : headers)
                head += header + "\r\n";
            socket->write(head + "\r\n" + body);
            // Closes only after the bytes written above have gone out; abort() would drop them.
            socket->disconnectFromHost();
        }
    });
}

void spinEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}
