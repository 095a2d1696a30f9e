#pragma once

#include "forms.h"

#include <QPushButton>

struct TButtonDescription {
    TBounds Bounds;
    Text Caption; // an & marks the letter that Alt presses it with
    int TabOrder = 0;
    TNotifyEvent OnClick;
};

// Space, Return and Enter press a button that has the focus.
class TButton : public QPushButton {
public:
    TButton(TForm* owner, const TButtonDescription& description);

    TNotifyEvent OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
