#include "motion.h"

#include "motionsetting.h"

bool HeldStill(TMotion motion, const TMotionSetting* setting)
{
    return motion == TMotion::Decorative && setting && setting->Reduced();
}

void FollowMotion(
    TMotion motion, const TMotionSetting* setting, QObject* context, std::function<void()> follow)
{
    if (motion == TMotion::Decorative && setting)
        QObject::connect(setting, &TMotionSetting::Changed, context, std::move(follow));
}
