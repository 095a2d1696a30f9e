#include "timer.h"

TTimer::TTimer(TForm* owner, TTimerDescription description)
    : QObject(owner)
    , OnTimer(std::move(description.OnTimer))
    , form(owner)
    , interval(description.Interval)
    , enabled(description.Enabled)
    , motion(description.Motion)
{
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, [this] { form->Dispatch(OnTimer); });
    form->FollowMotion(motion, this, [this] { Update(); });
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
    if (enabled && interval > 0 && !form->HoldsStill(motion))
        timer.start(interval);
    else
        timer.stop();
}
