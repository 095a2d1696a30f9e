#pragma once

#include <QtGlobal>

// What the Settings portal's protocol asks of the bus it speaks over: a
// question sent, and a pause before the next. The program's is the session
// bus (portalconnection.h); the tests' records what it is asked.
class TPortalChannel {
public:
    virtual ~TPortalChannel() = default;

    // Sends the portal's name a ReadAll of the keys' groups, without waiting
    // for its answer and with no timeout: its end, however late, comes back
    // to the protocol as the answer to, or the failure of, this question.
    virtual void Ask(quint64 question) = 0;
    // The protocol's RetryDue comes after this pause, unless it is cancelled
    // or another pause is asked for first.
    virtual void Pause(int milliseconds) = 0;
    virtual void CancelPause() = 0;
};
