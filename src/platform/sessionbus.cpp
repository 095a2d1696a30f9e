#include "sessionbus.h"

#include "busprobe.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// How long start-up waits at most for the bus to be ready.
const auto ReadyBound = std::chrono::seconds(2);
// How long the thread waits for the bus to be ready, in one attempt: as long
// as libdbus waits for the answer to Hello.
const auto AttemptBound = std::chrono::seconds(25);
// The pauses between attempts to reach the bus, the last repeated for good.
const std::chrono::seconds Pauses[]
    = { std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4),
          std::chrono::seconds(8), std::chrono::seconds(16), std::chrono::seconds(30) };

// libdbus tells its client of a lost connection by this signal, which Qt 6.4
// passes on to whoever listens for it (test_bus's
// theConnectionComesBackWithTheBus fails where it does not).
const char* const LocalPath = "/org/freedesktop/DBus/Local";
const char* const LocalInterface = "org.freedesktop.DBus.Local";

} // namespace

struct TBusHandoff {
    static void Connect(std::shared_ptr<TBusHandoff> handoff, std::vector<TBusRoute> routes);

    std::mutex mutex;
    std::condition_variable changed;
    // The session bus's addresses, as the user gave them.
    QByteArray given;
    // The first attempt's verdict, once it came.
    std::optional<TBusVerdict> first;
    // Whether start-up told Qt there is no bus for this run.
    bool gaveUp = false;
    // The bus object, once Qt has started and until it goes.
    TSessionBus* receiver = nullptr;
    bool attached = false;
    // Whether the connection handed over last is lost.
    bool lost = false;
    // Whether the bus object has gone: the thread ends.
    bool ended = false;
};

// Connects once the bus is ready and Qt has started, and again after each
// loss. Where start-up found the bus ready, the connection is the one Qt's
// accessibility bridge shares; where it told Qt there is none, and after a
// loss, which Qt's shared connection never recovers from, it is one of the
// program's own. Nothing connects through a program: Qt 6.4 makes its
// connections one after another on a thread of its own, so that one waiting
// on a program that never answers would hold back every later one, the
// accessibility bridge's on the window thread among them.
void TBusHandoff::Connect(std::shared_ptr<TBusHandoff> handoff, std::vector<TBusRoute> routes)
{
    TBusVerdict verdict = ProbeBus(routes, Clock::now() + AttemptBound);
    std::unique_lock lock(handoff->mutex);
    handoff->first = verdict;
    handoff->changed.notify_all();
    handoff->changed.wait(lock, [&] { return handoff->attached || handoff->ended; });
    bool shared = verdict.state == TBusState::Ready && !handoff->gaveUp;
    int connections = 0;
    std::size_t pause = 0;
    while (!handoff->ended && verdict.state != TBusState::Program) {
        if (verdict.state == TBusState::Ready) {
            lock.unlock();
            const QString name = "typewriter_bus_" + QString::number(++connections);
            std::optional<QDBusConnection> bus = shared
                ? QDBusConnection::sessionBus()
                : QDBusConnection::connectToBus(
                    QString::fromLocal8Bit(verdict.route.address), name);
            lock.lock();
            const bool handed = bus->isConnected() && handoff->receiver;
            if (handed) {
                pause = 0;
                handoff->lost = false;
                QMetaObject::invokeMethod(
                    handoff->receiver,
                    [receiver = handoff->receiver, bus = *bus] { receiver->Attach(bus); },
                    Qt::QueuedConnection);
            }
            // The window thread holds the connection from here on, and the
            // thread none while it waits, which may last until the exit.
            bus.reset();
            if (handed)
                handoff->changed.wait(lock, [&] { return handoff->lost || handoff->ended; });
            if (!shared)
                QDBusConnection::disconnectFromBus(name);
            shared = false;
        }
        handoff->changed.wait_for(lock, Pauses[pause], [&] { return handoff->ended; });
        pause = std::min(pause + 1, std::size(Pauses) - 1);
        if (handoff->ended)
            break;
        lock.unlock();
        verdict = ProbeBus(routes, Clock::now() + AttemptBound);
        lock.lock();
    }
}

namespace {

const char* Why(const std::optional<TBusVerdict>& verdict)
{
    if (verdict && verdict->state == TBusState::Refused)
        return "refused the connection or broke it off";
    if (verdict && verdict->state == TBusState::Program)
        return "is reached by running a program, which is not done";
    return "is not ready after 2 seconds";
}

} // namespace

std::shared_ptr<TBusHandoff> JudgeSessionBus()
{
    auto handoff = std::make_shared<TBusHandoff>();
    handoff->given = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    std::thread(TBusHandoff::Connect, handoff,
        BusRoutes(handoff->given, { qgetenv("XDG_RUNTIME_DIR"), !qgetenv("DISPLAY").isEmpty() }))
        .detach();
    std::unique_lock lock(handoff->mutex);
    const bool judged
        = handoff->changed.wait_for(lock, ReadyBound, [&] { return handoff->first.has_value(); });
    // A bus that no address reaches fails Qt at once on its own.
    if (!judged
        || (handoff->first->state != TBusState::Ready
            && handoff->first->state != TBusState::Unreachable)) {
        handoff->gaveUp = true;
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    }
    return handoff;
}

TSessionBus::TSessionBus(
    std::shared_ptr<TBusHandoff> given, const QString& programName, QObject* owner)
    : QObject(owner)
    , handoff(std::move(given))
{
    const std::lock_guard lock(handoff->mutex);
    if (handoff->gaveUp) {
        const QByteArray address = handoff->first ? handoff->first->route.address
            : handoff->given.isEmpty()            ? "the user's runtime folder"
                                                  : handoff->given;
        std::fprintf(stderr,
            "%s: the session bus at %s %s: going on without it, so screen readers do not see "
            "this run\n",
            programName.toLocal8Bit().constData(), address.constData(), Why(handoff->first));
        std::fflush(stderr);
    }
    handoff->receiver = this;
    handoff->attached = true;
    handoff->changed.notify_all();
}

TSessionBus::~TSessionBus()
{
    const std::lock_guard lock(handoff->mutex);
    handoff->receiver = nullptr;
    handoff->ended = true;
    handoff->changed.notify_all();
}

void TSessionBus::Attach(const QDBusConnection& bus)
{
    connection = bus;
    connection->connect(
        QString(), LocalPath, LocalInterface, "Disconnected", this, SLOT(Disconnected()));
    // Lost before the signal was listened for: no signal comes.
    if (!connection->isConnected()) {
        connection.reset();
        const std::lock_guard lock(handoff->mutex);
        handoff->lost = true;
        handoff->changed.notify_all();
        return;
    }
    emit Connected(*connection);
}

void TSessionBus::Disconnected()
{
    if (!connection)
        return;
    connection->disconnect(
        QString(), LocalPath, LocalInterface, "Disconnected", this, SLOT(Disconnected()));
    connection.reset();
    {
        const std::lock_guard lock(handoff->mutex);
        handoff->lost = true;
        handoff->changed.notify_all();
    }
    emit Lost();
}
