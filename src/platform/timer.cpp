#include "timer.h"

#include "application.h"

TTimer::TTimer(QObject* owner, TTimerDescription description)
    : QObject(owner)
    , OnTimer(std::move(description.OnTimer))
    , interval(description.Interval)
    , enabled(description.Enabled)
    , motion(description.Motion)
{
    timer.setTimerType(Qt::PreciseTimer);
    connect(
        &timer, &QTimer::timeout, this, [this] { Application->Dispatch(FormOf(this), OnTimer); });
    FollowMotion(motion, Application->Motion(), this, [this] { Update(); });
    Update();
}

void TTimer::SetEnabled(bool enable)
{
    if (enable == enabled)
        return;
    enabled = enable;
    Update();
}

void TTimer::Update()
{
    if (enabled && interval > 0 && !HeldStill(motion, Application->Motion()))
        timer.start(interval);
    else
        timer.stop();
}
