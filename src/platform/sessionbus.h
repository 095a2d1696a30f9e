#pragma once

// The session bus: judged at start-up, before Qt reaches for it, then
// connected to off the window thread, and again after it went away.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// What start-up learnt of the bus, shared with the thread that connects.
struct TBusHandoff;

// Judges the session bus before Qt starts, as libdbus will reach it, on a
// thread, waiting at most two seconds for it to be ready (busprobe.h). Qt's
// accessibility bridge, and its platform themes, connect to it on the window
// thread and wait for good on a bus that does not answer: where it is not
// ready in time, Qt is told there is no bus for this run.
std::shared_ptr<TBusHandoff> JudgeSessionBus();

// The program's connection to the session bus, made off the window thread
// once the bus is ready, also where start-up went on without it, and made
// again, with growing pauses, after the bus went away.
class TSessionBus : public QObject {
    Q_OBJECT

public:
    // Takes over from start-up once Qt has started, and says on standard
    // error, after the program's name, when start-up left the bus out.
    TSessionBus(std::shared_ptr<TBusHandoff> handoff, const QString& programName, QObject* owner);
    ~TSessionBus() override;

signals:
    // On the window thread, each time a connection is ready.
    void Connected(const QDBusConnection& bus);
    // The connection given last is gone: the bus went away.
    void Lost();

private slots:
    void Disconnected();

private:
    friend struct TBusHandoff;

    void Attach(const QDBusConnection& bus);

    std::shared_ptr<TBusHandoff> handoff;
    std::optional<QDBusConnection> connection;
};
