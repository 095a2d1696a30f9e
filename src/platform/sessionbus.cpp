#include "sessionbus.h"

#include <QByteArray>
#include <QFile>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// How long start-up waits at most for the session bus to say its first word.
const auto FirstWord = std::chrono::seconds(2);

// The socket of a unix: address of the bus, as libdbus reads it; the name of
// an abstract socket starts with a NUL. Without an address, libdbus takes the
// bus of the user's runtime folder, where there is one. None for another kind
// of address.
std::optional<std::string> SocketOf(const QByteArray& addresses)
{
    const std::string runtimeBus = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString() + "/bus";
    if (addresses.isEmpty())
        return QFile::exists(QString::fromStdString(runtimeBus)) ? std::optional(runtimeBus)
                                                                 : std::nullopt;
    for (const QByteArray& address : addresses.split(';')) {
        if (!address.startsWith("unix:"))
            continue;
        for (const QByteArray& pair : address.mid(5).split(',')) {
            const QByteArray value
                = QByteArray::fromPercentEncoding(pair.mid(pair.indexOf('=') + 1));
            if (pair.startsWith("path="))
                return value.toStdString();
            if (pair.startsWith("abstract="))
                return '\0' + value.toStdString();
            if (pair == "runtime=yes")
                return runtimeBus;
        }
    }
    return std::nullopt;
}

// Waits until the bus at the socket answers the first line of a client's
// authentication, as it does at once unless it is stopped or hung. A socket
// that refuses the connection answers too: Qt then fails at once on its own.
void AwaitFirstWord(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const auto length = static_cast<socklen_t>(
        offsetof(sockaddr_un, sun_path) + path.size() + (path.front() == '\0' ? 0 : 1));
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        const QByteArray uid = QByteArray::number(getuid()).toHex();
        const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
        if (send(fd, hello.constData(), hello.size(), MSG_NOSIGNAL) == hello.size()) {
            pollfd answer { fd, POLLIN, 0 };
            while (poll(&answer, 1, -1) < 0 && errno == EINTR) { }
        }
    }
    close(fd);
}

} // namespace

// The connecting thread hands the bus over through this, unless the bus
// object has gone meanwhile.
struct TSessionBus::Handoff {
    std::mutex mutex;
    std::condition_variable spoke;
    TSessionBus* receiver;
    // Whether the bus has said its first word; whether start-up gave up
    // waiting for it first.
    bool firstWord = false;
    bool gaveUp = false;
};

// The thread is left to itself at exit. Qt's accessibility bridge connects to
// the same bus on the window thread at the first change a screen reader could
// hear, before any window shows (Qt 6.4: QSpiAccessibleBridge, through
// QDBusConnection::sessionBus(), reading DBUS_SESSION_BUS_ADDRESS then), and
// a bus that never answers would hold the windows back for good. So start-up
// waits a moment for the bus's first word; where none comes, Qt is told there
// is no bus for this run, and the bus is handed over when it speaks. The
// end-to-end test of a silent bus fails if Qt reads the address earlier.
TSessionBus::TSessionBus(QObject* owner)
    : QObject(owner)
    , handoff(std::make_shared<Handoff>())
{
    handoff->receiver = this;
    const QByteArray given = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> socket = SocketOf(given);
    const QByteArray address = !given.isEmpty() || !socket
        ? given
        : "unix:path=" + QByteArray::fromStdString(*socket).toPercentEncoding("/");
    std::thread([handoff = handoff, address, socket] {
        if (socket)
            AwaitFirstWord(*socket);
        bool ownConnection = false;
        {
            const std::lock_guard lock(handoff->mutex);
            handoff->firstWord = true;
            ownConnection = handoff->gaveUp;
        }
        handoff->spoke.notify_all();
        const QDBusConnection bus = ownConnection
            ? QDBusConnection::connectToBus(QString::fromLocal8Bit(address), "typewriter_settings")
            : QDBusConnection::sessionBus();
        const std::lock_guard lock(handoff->mutex);
        if (handoff->receiver && bus.isConnected())
            QMetaObject::invokeMethod(
                handoff->receiver,
                [receiver = handoff->receiver, bus] { emit receiver->Connected(bus); },
                Qt::QueuedConnection);
    }).detach();
    std::unique_lock lock(handoff->mutex);
    if (!handoff->spoke.wait_for(lock, FirstWord, [this] { return handoff->firstWord; })) {
        handoff->gaveUp = true;
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    }
}

TSessionBus::~TSessionBus()
{
    const std::lock_guard lock(handoff->mutex);
    handoff->receiver = nullptr;
}
