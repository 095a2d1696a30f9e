#include "motion.h"

#include "application.h"
#include "motionsetting.h"

bool HeldStill(TMotion motion)
{
    return motion == TMotion::Decorative && Application && Application->Motion()->Reduced();
}

void FollowMotion(TMotion motion, QObject* context, std::function<void()> follow)
{
    if (motion == TMotion::Decorative && Application)
        QObject::connect(
            Application->Motion(), &TMotionSetting::Changed, context, std::move(follow));
}
