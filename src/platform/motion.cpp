/*
 * Ties decorative motion to the desktop's setting, by query and by signal.
 */
#include "motion.h"

#include "desktopsettings.h"

bool HeldStill(TMotion motion, const TDesktopSettings* setting)
{
    return motion == TMotion::Decorative && setting && setting->ReducedMotion();
}

void FollowMotion(
    TMotion motion, const TDesktopSettings* setting, QObject* context, std::function<void()> follow)
{
    // No first call is made here; the connection ends when context is destroyed.
    if (motion == TMotion::Decorative && setting)
        QObject::connect(setting, &TDesktopSettings::MotionChanged, context, std::move(follow));
}
