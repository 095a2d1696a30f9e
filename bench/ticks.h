#pragma once

#include "forms.h"

#include <chrono>
#include <vector>

// Every tick of a timer, in milliseconds of the steady clock.
struct Ticks {
    const char* name;
    int interval = 0;
    std::vector<double> times;
};

inline double Milliseconds()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Notes the time of each tick before the timer's own handler runs.
inline void Record(TTimer* timer, Ticks& ticks)
{
    ticks.interval = timer->Interval();
    timer->OnTimer = [handler = timer->OnTimer, &ticks] {
        ticks.times.push_back(Milliseconds());
        handler();
    };
}
