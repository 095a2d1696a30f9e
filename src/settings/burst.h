#pragma once

#include <QTimer>
#include <functional>

// Applies what a burst of changes leaves: the first change at once, the rest
// of the burst together at the end of each pause, so that a flood costs what a
// few changes cost and the last one is always applied.
class TBurst {
public:
    TBurst(int milliseconds, std::function<void()> apply);
    TBurst(const TBurst&) = delete;
    TBurst& operator=(const TBurst&) = delete;

    void Changed();

private:
    std::function<void()> apply;
    int milliseconds;
    QTimer pause;
    bool pending = false;
};
