#pragma once

#include "error_boxes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <functional>

// Waits until condition holds, for at most timeout milliseconds by the clock.
// An error box runs an event loop of its own, inside which Qt's waits see
// neither the condition nor the time go by; here the condition is checked from
// inside it, and at the deadline the boxes still open are closed, so that the
// wait returns then, also when the condition held inside a box left open.
// Returns whether the condition held.
inline bool WaitFor(const std::function<bool()>& condition, qint64 timeout)
{
    if (condition())
        return true;
    bool held = false;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        held = held || condition();
        const bool late = clock.elapsed() >= timeout;
        if (late)
            for (QMessageBox* box : OpenBoxes())
                box->reject();
        if (held || late)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    return held;
}
