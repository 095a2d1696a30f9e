#include "busprobe.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QtEndian>
#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How a step of the conversation ended.
enum class Step { Done, Stalled, Broken };

// A line of the authentication longer than this is no bus's.
const qsizetype LongestLine = 16384;
// Nor is a message longer than the longest the bus protocol allows.
const quint64 LongestMessage = quint64(1) << 27;

class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd(fd)
    { }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    operator int() const { return fd; }

private:
    int fd;
};

// Whether the events came before the deadline; a hang-up or an error counts
// as come, for the read or write that follows to tell.
bool Await(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd wanted { fd, events, 0 };
        const int ready = poll(&wanted, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Connects without blocking. A unix socket whose queue is full takes no more
// connections (EAGAIN) until the bus accepts one: libdbus, which blocks, would
// wait there, so that is a stall, not a failure.
Step ConnectTo(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline)
{
    if (connect(fd, address, length) == 0)
        return Step::Done;
    if (errno == EAGAIN)
        return Step::Stalled;
    if (errno != EINPROGRESS)
        return Step::Broken;
    if (!Await(fd, POLLOUT, deadline))
        return Step::Stalled;
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0 ? Step::Done
                                                                                  : Step::Broken;
}

// One side of the conversation with the bus, each step before the deadline.
class Peer {
public:
    Peer(int fd, Clock::time_point deadline)
        : fd(fd)
        , deadline(deadline)
    { }

    Step Send(const QByteArray& bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = send(fd, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return Step::Broken;
            else if (!Await(fd, POLLOUT, deadline))
                return Step::Stalled;
        }
        return Step::Done;
    }

    // A line of the authentication, without its CR LF.
    Step Line(QByteArray& line)
    {
        qsizetype end;
        while ((end = pending.indexOf("\r\n")) < 0)
            if (pending.size() > LongestLine)
                return Step::Broken;
            else if (const Step step = Receive(); step != Step::Done)
                return step;
        line = pending.left(end);
        pending.remove(0, end + 2);
        return Step::Done;
    }

    // The next bytes as they come, at least the count given.
    Step Bytes(qsizetype count, QByteArray& bytes)
    {
        while (pending.size() < count)
            if (const Step step = Receive(); step != Step::Done)
                return step;
        bytes = pending.left(count);
        pending.remove(0, count);
        return Step::Done;
    }

private:
    Step Receive()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                pending.append(buffer, n);
                return Step::Done;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                return Step::Broken;
            if (!Await(fd, POLLIN, deadline))
                return Step::Stalled;
        }
    }

    int fd;
    Clock::time_point deadline;
    QByteArray pending;
};

TBusState StateAfter(Step step)
{
    return step == Step::Stalled ? TBusState::Silent : TBusState::Refused;
}

QByteArray HomeFolder()
{
    if (const QByteArray home = qgetenv("HOME"); !home.isEmpty())
        return home;
    const passwd* user = getpwuid(getuid());
    return user ? QByteArray(user->pw_dir) : QByteArray();
}

// The answer to a DBUS_COOKIE_SHA1 challenge, "context id challenge", from
// the cookie the bus keeps in the user's keyring; empty where there is none.
QByteArray CookieAnswer(const QByteArray& challenge)
{
    const QList<QByteArray> parts = challenge.split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[0].contains('/')
        || parts[0].startsWith('.'))
        return {};
    QFile keyring(QFile::decodeName(HomeFolder() + "/.dbus-keyrings/" + parts[0]));
    if (!keyring.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : keyring.read(1 << 20).split('\n')) {
        const QList<QByteArray> cookie = line.trimmed().split(' ');
        if (cookie.size() != 3 || cookie[0] != parts[1])
            continue;
        QByteArray own(16, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(own.data()), 4);
        own = own.toHex();
        const QByteArray proof = QCryptographicHash::hash(
            parts[2] + ':' + own + ':' + cookie[2], QCryptographicHash::Sha1);
        return own + ' ' + proof.toHex();
    }
    return {};
}

// As libdbus does: EXTERNAL first, then of what the bus offers when it
// rejects that, DBUS_COOKIE_SHA1, then ANONYMOUS.
TBusState Authenticate(Peer& peer)
{
    const QByteArray user = QByteArray::number(getuid()).toHex();
    if (const Step step = peer.Send(QByteArray(1, '\0') + "AUTH EXTERNAL " + user + "\r\n");
        step != Step::Done)
        return StateAfter(step);
    QList<QByteArray> tried { "EXTERNAL" };
    for (;;) {
        QByteArray line;
        if (const Step step = peer.Line(line); step != Step::Done)
            return StateAfter(step);
        QByteArray reply;
        if (line == "OK" || line.startsWith("OK "))
            return TBusState::Ready;
        if (line.startsWith("REJECTED")) {
            const QList<QByteArray> offered = line.split(' ').mid(1);
            if (offered.contains("DBUS_COOKIE_SHA1") && !tried.contains("DBUS_COOKIE_SHA1")) {
                tried << "DBUS_COOKIE_SHA1";
                reply = "AUTH DBUS_COOKIE_SHA1 " + user;
            } else if (offered.contains("ANONYMOUS") && !tried.contains("ANONYMOUS")) {
                tried << "ANONYMOUS";
                reply = "AUTH ANONYMOUS " + QByteArray("typewriter").toHex();
            } else
                return TBusState::Refused;
        } else if (line.startsWith("DATA ") && tried.back() == "DBUS_COOKIE_SHA1") {
            const QByteArray answer = CookieAnswer(QByteArray::fromHex(line.mid(5)));
            reply = answer.isEmpty() ? "CANCEL" : "DATA " + answer.toHex();
        } else
            return TBusState::Refused;
        if (const Step step = peer.Send(reply + "\r\n"); step != Step::Done)
            return StateAfter(step);
    }
}

void Pad(QByteArray& bytes, int alignment)
{
    while (bytes.size() % alignment)
        bytes.append('\0');
}

void AppendUint32(QByteArray& bytes, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// The first message of every client, in little-endian order: a method call
// of Hello on the bus itself, serial 1, with no body. Each header field is a
// code and a variant, aligned to 8 bytes.
QByteArray HelloMessage()
{
    QByteArray fields;
    const auto field = [&fields](char code, char type, const QByteArray& value) {
        Pad(fields, 8);
        fields.append(code).append('\1').append(type).append('\0');
        AppendUint32(fields, static_cast<quint32>(value.size()));
        fields.append(value).append('\0');
    };
    field(1, 'o', "/org/freedesktop/DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    field(6, 's', "org.freedesktop.DBus");
    QByteArray message("l\1\0\1", 4);
    AppendUint32(message, 0);
    AppendUint32(message, 1);
    AppendUint32(message, static_cast<quint32>(fields.size()));
    message += fields;
    Pad(message, 8);
    return message;
}

quint32 Uint32At(const QByteArray& bytes, int offset, bool big)
{
    const uchar* at = reinterpret_cast<const uchar*>(bytes.constData()) + offset;
    return big ? qFromBigEndian<quint32>(at) : qFromLittleEndian<quint32>(at);
}

// Reads messages until the answer to Hello, a method return or an error:
// either way the bus is there and answers.
TBusState AwaitAnswer(Peer& peer)
{
    for (;;) {
        QByteArray header;
        if (const Step step = peer.Bytes(16, header); step != Step::Done)
            return StateAfter(step);
        if ((header[0] != 'l' && header[0] != 'B') || header[3] != 1)
            return TBusState::Refused;
        const bool big = header[0] == 'B';
        const quint64 fields = (quint64(Uint32At(header, 12, big)) + 7) / 8 * 8;
        const quint64 length = fields + Uint32At(header, 4, big);
        if (length > LongestMessage)
            return TBusState::Refused;
        QByteArray rest;
        if (const Step step = peer.Bytes(static_cast<qsizetype>(length), rest); step != Step::Done)
            return StateAfter(step);
        if (header[1] == 2 || header[1] == 3)
            return TBusState::Ready;
    }
}

TBusState Converse(int fd, const TBusRoute& route, Clock::time_point deadline)
{
    Peer peer(fd, deadline);
    if (!route.nonceFile.isEmpty()) {
        QFile nonce(QFile::decodeName(route.nonceFile));
        if (!nonce.open(QIODevice::ReadOnly))
            return TBusState::Refused;
        if (const Step step = peer.Send(nonce.read(16)); step != Step::Done)
            return StateAfter(step);
    }
    if (const TBusState state = Authenticate(peer); state != TBusState::Ready)
        return state;
    if (const Step step = peer.Send("BEGIN\r\n" + HelloMessage()); step != Step::Done)
        return StateAfter(step);
    return AwaitAnswer(peer);
}

// What connecting to the route gives: a verdict, or none where libdbus would
// go on to the next route.
std::optional<TBusState> Judge(const TBusRoute& route, Clock::time_point deadline)
{
    if (route.kind == TBusRoute::Kind::Socket) {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (route.socket.empty() || route.socket.size() >= sizeof address.sun_path)
            return std::nullopt;
        std::copy(route.socket.begin(), route.socket.end(), address.sun_path);
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path)
            + route.socket.size() + (route.socket.front() == '\0' ? 0 : 1));
        const Descriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (fd < 0)
            return std::nullopt;
        switch (ConnectTo(fd, reinterpret_cast<const sockaddr*>(&address), length, deadline)) {
        case Step::Done:
            return Converse(fd, route, deadline);
        case Step::Stalled:
            return TBusState::Silent;
        case Step::Broken:
            return std::nullopt;
        }
    }
    // libdbus takes the host's addresses in the resolver's order, the first
    // that connects.
    addrinfo hints {};
    hints.ai_family = route.family == "ipv4" ? AF_INET
        : route.family == "ipv6"             ? AF_INET6
                                             : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    if (getaddrinfo(route.host.constData(), route.port.isEmpty() ? nullptr : route.port.constData(),
            &hints, &found)
        != 0)
        return std::nullopt;
    std::optional<TBusState> state;
    for (const addrinfo* at = found; at && !state; at = at->ai_next) {
        const Descriptor fd(socket(at->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (fd < 0)
            continue;
        switch (ConnectTo(fd, at->ai_addr, at->ai_addrlen, deadline)) {
        case Step::Done:
            state = Converse(fd, route, deadline);
            break;
        case Step::Stalled:
            state = TBusState::Silent;
            break;
        case Step::Broken:
            break;
        }
    }
    freeaddrinfo(found);
    return state;
}

} // namespace

TBusVerdict ProbeBus(const std::vector<TBusRoute>& routes, Clock::time_point deadline)
{
    for (const TBusRoute& route : routes) {
        if (route.kind == TBusRoute::Kind::Unusable)
            continue;
        if (route.kind == TBusRoute::Kind::Program)
            return { TBusState::Program, route };
        if (const std::optional<TBusState> state = Judge(route, deadline))
            return { *state, route };
    }
    return {};
}
