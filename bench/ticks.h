#pragma once

#include "Textcode.h"
#include "application.h"
#include "createforms.h"
#include "form2code.h"

#include <QAction>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

// Reads a timed run's command line, SECONDS SAMPLE_PICTURES_FOLDER, and sets
// Qt's offscreen platform unless another is asked for. Nothing after printing
// the usage.
inline std::optional<int> TimedRunSeconds(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SECONDS SAMPLE_PICTURES_FOLDER\n", argv[0]);
        return std::nullopt;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::atoi(argv[1]);
}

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

struct ProgramTicks {
    Ticks caption { "caption" };
    Ticks memo { "memo" };
    Ticks picture { "picture" };
};

// Runs the program's two windows in the current working directory for some
// seconds, with the About window opened from the menu at the start, and times
// every tick of the three timers. setup runs once the windows exist, before the
// event loop does.
inline ProgramTicks RunTimed(int seconds, const std::function<void(TApplication&)>& setup = {})
{
    ProgramTicks ticks;
    TApplication application("typewriter");
    CreateForms(application);
    Record(Form1->Timer1, ticks.caption);
    Record(Form1->Timer2, ticks.memo);
    Record(Form2->Timer1, ticks.picture);
    if (setup)
        setup(application);
    QTimer::singleShot(0, &application, [] { Form1->Creator1->Action()->trigger(); });
    QTimer::singleShot(seconds * 1000, &application, [&] { application.Terminate(); });
    application.Run();
    return ticks;
}
