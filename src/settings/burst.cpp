#include "burst.h"

TBurst::TBurst(int milliseconds, std::function<void()> apply)
    : apply(std::move(apply))
    , milliseconds(milliseconds)
{
    pause.setSingleShot(true);
    QObject::connect(&pause, &QTimer::timeout, &pause, [this] {
        if (!pending)
            return;
        pending = false;
        this->apply();
        pause.start(this->milliseconds);
    });
}

void TBurst::Changed()
{
    if (pause.isActive()) {
        pending = true;
        return;
    }
    apply();
    pause.start(milliseconds);
}
