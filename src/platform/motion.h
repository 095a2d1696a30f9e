#pragma once

#include <QObject>
#include <functional>

class TDesktopSettings;

// Whether a component's motion is decoration, which stops while the desktop
// asks for reduced motion, or part of what it shows, which goes on.
enum class TMotion { Essential, Decorative };

// Whether a component of this motion holds still now, by the desktop's
// setting; without a setting nothing does.
bool HeldStill(TMotion motion, const TDesktopSettings* setting);

// Calls follow, in context, whenever a decorative component starts or stops
// holding still by the setting; an essential one never does.
void FollowMotion(TMotion motion, const TDesktopSettings* setting, QObject* context,
    std::function<void()> follow);
