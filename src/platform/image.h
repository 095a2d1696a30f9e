#pragma once

#include "forms.h"
#include "picture.h"

#include <QWidget>

// The image component: an area of a form that shows a picture read from a file.

struct TImageDescription {
    TBounds Bounds;
    Text AccessibleName; // what assistive tools call the area
    // A decorative image holds still while the desktop asks for reduced motion.
    TMotion Motion = TMotion::Essential;
};

// Shows its picture at the picture's own size from its top-left corner, one
// picture pixel a device pixel, clipped to its area; the form shows through
// where the picture does not reach.
class TImage : public QWidget {
public:
    TImage(TForm* owner, const TImageDescription& description);

    TForm* Owner() const { return owner; }

    TPicture* Picture() { return &picture; }
    bool HoldsStill() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TForm* owner;
    TMotion motion;
    TPicture picture { *this };
};
