#pragma once

#include <QObject>
#include <functional>

// Whether a component's motion is decoration, which stops while the desktop
// asks for reduced motion, or part of what it shows, which goes on.
enum class TMotion { Essential, Decorative };

// Whether a component of this motion holds still now.
bool HeldStill(TMotion motion);

// Calls follow, in context, whenever a decorative component starts or stops
// holding still; an essential one never does.
void FollowMotion(TMotion motion, QObject* context, std::function<void()> follow);
