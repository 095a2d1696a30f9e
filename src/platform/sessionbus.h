#pragma once

#include <QDBusConnection>
#include <QObject>
#include <memory>

// The session bus as the program reaches it, made at start-up before Qt's
// first window. Connecting waits until the bus has answered, which a bus may
// never do, so the connection is made on a thread of its own; start-up waits
// only, and at most two seconds, for a bus that has not said its first word,
// and where none comes, Qt is told there is no bus for this run (see the
// constructor: Qt's accessibility bridge would wait for good).
class TSessionBus : public QObject {
    Q_OBJECT

public:
    explicit TSessionBus(QObject* owner);
    ~TSessionBus() override;

signals:
    // On the window thread, once the connection is ready.
    void Connected(const QDBusConnection& bus);
    // The bus went away.
    void Lost();

private:
    struct Handoff;

    std::shared_ptr<Handoff> handoff;
};
