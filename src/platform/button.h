#pragma once

#include "forms.h"

#include <QPushButton>

struct TButtonDescription {
    TBounds Bounds;
    Text Caption; // an & marks the letter that Alt presses it with
    int TabOrder = 0;
    // Escape presses it wherever the focus is in its form, as it would a
    // dialog's Cancel.
    bool Cancel = false;
    TNotifyEvent OnClick;
};

// Space, Return and Enter press a button that has the focus, which shows as a
// ring in its text colour inside its frame. Under high contrast its frame is
// drawn in its text colour too.
class TButton : public QPushButton {
public:
    TButton(TForm* owner, const TButtonDescription& description);

    TNotifyEvent OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// Draws a push button as the program's buttons are drawn: where the style would
// draw a face that the palette's label does not show on, the face is the
// palette's; under high contrast the frame is in the label's colour; with the
// focus, a ring in that colour inside the frame. For Qt's own buttons too, such
// as an error box's, from their paint event.
void PaintButton(QPushButton* button);
