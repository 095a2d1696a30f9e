#pragma once

#include "forms.h"

#include <QImage>
#include <QWidget>

class TImage;

// The picture an image shows, loaded from a Windows bitmap file.
class TPicture {
public:
    explicit TPicture(TImage& image)
        : image(image)
    { }

    // Reads the file afresh, relative to the current working directory. On
    // failure it throws EFOpenError, EInvalidGraphic or EReadError, naming the
    // file, and the picture on show stays; once the file is read, the
    // application reports its next failure again. While its image holds still,
    // a picture read in full replaces none on show: it shows only where there
    // was none.
    void LoadFromFile(const Text& fileName);

    const QImage& Graphic() const { return graphic; }
    // The picture on show as words: its file's name and its whole size in
    // pixels, of which the area may show only part; empty before the first.
    QString Description() const;

private:
    TImage& image;
    QImage graphic;
    Text shownFile;
    QSize shownSize;
};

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

    TPicture* Picture() { return &picture; }
    bool HoldsStill() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TMotion motion;
    TPicture picture { *this };
};
