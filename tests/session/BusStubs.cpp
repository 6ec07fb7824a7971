/*
 * Hand-written D-Bus server and tray host for tests. HelloOnlyBus runs serve() on its own thread,
 * which polls a wake pipe, the listening socket and the accepted clients, and passes readable
 * clients to handle(). That collects bytes until the authentication lines and one whole message
 * are in, then sends helloReply(), built by the append helpers. The client list stays within that
 * thread, so destruction only has to write to the pipe and join. TrayHost instead uses QtDBus and
 * chooses whether the watcher object's thread runs an event loop.
 */
#include "BusStubs.h"

#include <QFile>
#include <QtEndian>

#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Alignment counts from the start of message, so the helpers below need the whole message from its
// first byte, not a fragment.
void pad(QByteArray &message, int alignment)
{
    while (message.size() % alignment)
        message.append('\0');
}

void appendUint32(QByteArray &message, quint32 value)
{
    pad(message, 4);
    char bytes[4];
    qToLittleEndian(value, bytes);
    message.append(bytes, 4);
}

// The length excludes the closing NUL: ":1.1" is written as 4, four characters and one zero byte,
// 9 bytes in all.
void appendString(QByteArray &message, const QByteArray &text)
{
    appendUint32(message, quint32(text.size()));
    message.append(text);
    message.append('\0');
}

// One header field: its code and a variant of one basic type.
void appendField(QByteArray &message, char code, char type, const QByteArray &text, quint32 number = 0)
{
    // A header field is a struct and starts on a multiple of 8. The variant's signature follows
    // the code: its length 1, the type letter and a NUL.
    pad(message, 8);
    message.append(code);
    message.append('\1');
    message.append(type);
    message.append('\0');
    if (type == 'u')
        appendUint32(message, number);
    else
        appendString(message, text);
}

// The bus's answer to Hello: a method return, little-endian, carrying the client's unique name.
QByteArray helloReply(quint32 serial, const QByteArray &uniqueName)
{
    // The explicit length keeps the embedded zero byte, at which a plain C string would end.
    QByteArray message("l\2\0\1", 4);
    appendUint32(message, 0); // body length, set below
    appendUint32(message, 1); // our serial
    appendUint32(message, 0); // header fields' length, set below
    appendField(message, 5, 'u', {}, serial);         // REPLY_SERIAL
    appendField(message, 6, 's', uniqueName);         // DESTINATION
    appendField(message, 7, 's', "org.freedesktop.DBus"); // SENDER
    pad(message, 8);
    // Written by hand because a signature's length is one byte, where appendField() would write
    // four.
    message.append("\10\1g\0\1s\0", 7); // SIGNATURE "s"
    // The length leaves out the padding that follows. For ":1.1" the fields end at byte 79, so 63
    // is stored, the body starts at 80 and its length is 9.
    qToLittleEndian(quint32(message.size() - 16), message.data() + 12);
    pad(message, 8);
    const qsizetype bodyStart = message.size();
    appendString(message, uniqueName);
    qToLittleEndian(quint32(message.size() - bodyStart), message.data() + 4);
    return message;
}

// The first byte of a message gives its byte order, so data must begin at the message start and
// hold at least at + 4 bytes.
quint32 readUint32(const QByteArray &data, qsizetype at)
{
    return data.at(0) == 'B' ? qFromBigEndian<quint32>(data.constData() + at) : qFromLittleEndian<quint32>(data.constData() + at);
}

void sendAll(int fd, const QByteArray &data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a departed
        // client into an error return instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

struct Client {
    int fd = -1;
    // Bytes received but not yet used; a line or message may arrive in pieces over several calls
    // to handle().
    QByteArray input;
    bool sawNul = false;
    bool authenticated = false;
    bool answered = false;
};

// Reads what came, answers the authentication lines and the first message; false when the
// client has gone.
bool handle(Client &client, int &nextName)
{
    char buffer[4096];
    const ssize_t n = ::read(client.fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    // The bytes were still read above: left in the socket, they would make poll() return at once
    // every round.
    if (client.answered)
        return true; // silence from here on
    client.input.append(buffer, n);
    // A client sends one NUL byte before its first authentication line; it is dropped once so that
    // the line matches below.
    if (!client.sawNul && !client.input.isEmpty()) {
        client.sawNul = true;
        if (client.input.at(0) == '\0')
            client.input.remove(0, 1);
    }
    static const QByteArray kOk = "OK 0123456789abcdef0123456789abcdef\r\n";
    while (!client.authenticated) {
        const qsizetype end = client.input.indexOf("\r\n");
        if (end < 0)
            return true;
        const QByteArray line = client.input.left(end);
        client.input.remove(0, end + 2);
        // The order matters: the bare "AUTH" prefix would also match both EXTERNAL forms. With an
        // identity on the line the client is accepted at once; without one it is asked for by DATA
        // and accepted on the reply.
        if (line.startsWith("AUTH EXTERNAL "))
            sendAll(client.fd, kOk);
        else if (line == "AUTH EXTERNAL")
            sendAll(client.fd, "DATA\r\n");
        else if (line.startsWith("DATA"))
            sendAll(client.fd, kOk);
        else if (line.startsWith("AUTH"))
            sendAll(client.fd, "REJECTED EXTERNAL\r\n");
        else if (line.startsWith("NEGOTIATE_UNIX_FD"))
            sendAll(client.fd, "AGREE_UNIX_FD\r\n");
        else if (line.startsWith("BEGIN"))
            client.authenticated = true;
        else
            sendAll(client.fd, "ERROR\r\n");
    }
    // Whatever followed BEGIN is already the first message, and its fixed header part takes 16
    // bytes.
    if (client.input.size() < 16)
        return true;
    const quint32 fields = readUint32(client.input, 12);
    // The fields are padded to a multiple of 8 before the body: 63 bytes of fields and a body of 9
    // give 16 + 64 + 9 = 89.
    const qsizetype length = 16 + ((qsizetype(fields) + 7) & ~qsizetype(7)) + readUint32(client.input, 4);
    if (client.input.size() < length)
        return true;
    sendAll(client.fd, helloReply(readUint32(client.input, 8), ":1." + QByteArray::number(++nextName)));
    client.answered = true;
    client.input.clear();
    return true;
}

} // namespace

// m_path can use m_dir here because m_dir is declared first and so is constructed first.
HelloOnlyBus::HelloOnlyBus() : m_path(QFile::encodeName(m_dir.filePath(QStringLiteral("bus"))))
{
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, m_path.constData(), sizeof address.sun_path);
    // On any failure m_listen returns to -1, which isListening() reports, and no thread is
    // started.
    if (m_listen >= 0
        && (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listen, 64) != 0
            || ::pipe2(m_wake, O_CLOEXEC) != 0)) {
        ::close(m_listen);
        m_listen = -1;
    }
    if (m_listen >= 0)
        m_thread = std::thread([this] { serve(); });
}

HelloOnlyBus::~HelloOnlyBus()
{
    if (m_thread.joinable()) {
        // The byte makes the endless poll() in serve() return. The join comes before the
        // descriptors are closed, as the thread uses them until it ends.
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], "x", 1);
        m_thread.join();
    }
    for (const int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

void HelloOnlyBus::serve()
{
    std::vector<Client> clients;
    int nextName = 0;
    while (true) {
        // Rebuilt each round: entries 0 and 1 are the pipe and the listener, so client i sits at i
        // + 2.
        std::vector<pollfd> polled{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Client &client : clients)
            polled.push_back({client.fd, POLLIN, 0});
        if (::poll(polled.data(), polled.size(), -1) < 0)
            continue;
        if (polled[0].revents)
            break;
        // Going backwards, an erase moves only clients already visited, and the indexes still
        // match polled. New clients are accepted after this loop for the same reason.
        for (size_t i = clients.size(); i-- > 0;) {
            if (polled[i + 2].revents && !handle(clients[i], nextName)) {
                ::close(clients[i].fd);
                clients.erase(clients.begin() + qsizetype(i));
            }
        }
        if (polled[1].revents & POLLIN) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                Client client;
                client.fd = fd;
                clients.push_back(std::move(client));
            }
        }
    }
    for (const Client &client : clients)
        ::close(client.fd);
}

// The object's address in the connection name keeps hosts that exist at the same time apart.
TrayHost::TrayHost(const QString &address, Mode mode)
    : m_connectionName(QStringLiteral("vellumo-tray-host-%1").arg(quintptr(this)))
{
    m_object = std::make_unique<TrayWatcherObject>();
    // A thread that runs its event loop answers; one stuck before it ever gets to events never does.
    if (mode == Mode::answering)
        m_thread = std::make_unique<QThread>();
    else
        m_thread.reset(QThread::create([this] { m_release.acquire(); }));
    // QtDBus delivers calls in the thread the object lives in, so this move decides whether they
    // are answered.
    m_object->moveToThread(m_thread.get());
    m_thread->start();
    QDBusConnection connection = QDBusConnection::connectToBus(address, m_connectionName);
    // The object is registered before the name, so a client that sees the name finds the object
    // there.
    m_published = connection.isConnected()
        && connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), m_object.get(),
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
        && connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

TrayHost::~TrayHost()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
    // Frees the hung thread from its acquire(), while quit() ends the event loop of an answering
    // one; both are called whatever the mode.
    m_release.release();
    m_thread->quit();
    m_thread->wait();
    m_object.reset(); // its thread has ended
}
