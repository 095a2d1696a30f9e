#pragma once

#include "forms.h"

#include <QTimer>

struct TTimerDescription {
    int Interval = 1000; // milliseconds
    bool Enabled = true;
    // A decorative timer does not tick while the desktop asks for reduced
    // motion; when motion comes back, its ticks start an interval later.
    TMotion Motion = TMotion::Essential;
    TNotifyEvent OnTimer;
};

// Ticks every Interval milliseconds while Enabled, through the event loop.
// Each tick is due one interval after the one before it while its handler takes
// less than the interval; after a longer one the next tick comes as soon as the
// event loop is free. Enabling an enabled timer changes nothing, its interval
// going on.
class TTimer : public QObject {
public:
    TTimer(TForm* owner, TTimerDescription description);

    int Interval() const { return interval; }
    bool Enabled() const { return enabled; }
    void SetEnabled(bool enable);

    TNotifyEvent OnTimer;

private:
    void Update();

    TForm* form;
    QTimer timer;
    int interval;
    bool enabled;
    TMotion motion;
};
