#pragma once

#include "latin1.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TImage;
struct BitmapResult;

// The picture an image shows, loaded from a Windows bitmap file.
class TPicture {
public:
    // How a file is read: the bitmap reader, or a stand-in that tests use to
    // model a file system that stalls. It is called on the picture's thread,
    // and a copy of it may outlive the picture with a read that never ends.
    using Reader
        = std::function<BitmapResult(const char* path, std::int32_t width, std::int32_t height)>;

    explicit TPicture(TImage& image);
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // Reads the file afresh, relative to the current working directory as it
    // is now, on a thread of the picture's own, so that a file that is slow to
    // read (a large one, one on a stalled file system) holds up no window; the
    // picture shows once it is read. One file is read at a time, in the order
    // asked: asked while a read is still on, the file is read next, in place of
    // any asked before it that is still waiting, so the reads waiting never
    // pile up. A read's failure leaves the picture on show as it is and is
    // reported by the application for the image's form, once the read ends, as
    // EFOpenError, EInvalidGraphic or EReadError naming the file; once a file
    // is read, the application reports its next failure again. While its image
    // holds still when a read ends, the picture read replaces none on show: it
    // shows only where there was none.
    void LoadFromFile(const Text& fileName);
    // Whether a read asked for has yet to end.
    bool ReadPending() const { return reading; }
    void ReadWith(Reader reader);

    const QImage& Graphic() const { return graphic; }
    // The picture on show as words: its file's name and its whole size in
    // pixels, of which the area may show only part; empty before the first.
    QString Description() const;

private:
    struct Request {
        Text fileName; // as asked for
        Text file; // resolved against the working directory
        std::int32_t shownWidth = 0;
        std::int32_t shownHeight = 0;
        qreal ratio = 1;
    };
    struct Read;
    class Worker;

    void Finished(const Read& read);
    void Show(const Read& read);

    TImage& image;
    std::shared_ptr<Worker> worker;
    bool started = false;
    bool reading = false;
    std::optional<Request> waiting;
    QImage graphic;
    Text shownFile;
    QSize shownSize;
};
