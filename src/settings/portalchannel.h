#pragma once

#include <QtGlobal>

// What the protocol waits for between the bus's news: a question's answer,
// or the pause before a failed question is asked again.
enum class TPortalWait { Answer, Retry };

// What the Settings portal's protocol asks of the bus it speaks over: a
// question sent, and its waits timed. The program's is the session bus
// (portalconnection.h); the tests' records what it is asked.
class TPortalChannel {
public:
    virtual ~TPortalChannel() = default;

    // Sends the portal's name a ReadAll of the keys' groups, without waiting
    // for its answer and with no timeout: its end, however late, comes back
    // to the protocol as the answer to, or the failure of, this question.
    virtual void Ask(quint64 question) = 0;
    // The protocol's Expired comes after this long, unless the wait is
    // stopped or started again first.
    virtual void Start(TPortalWait wait, int milliseconds) = 0;
    virtual void Stop(TPortalWait wait) = 0;
};
