#include "picture.h"

#include "application.h"
#include "bitmap.h"
#include "errors.h"
#include "image.h"

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

// The file a relative name stands for now: the same name read from another
// working directory is another file. Without a working directory (it was
// removed) the name stands for itself.
Text ResolvedName(const Text& fileName)
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(fileName, error);
    return error ? fileName : path.string();
}

} // namespace

// What a read found: the picture's shown part, converted for the screen, or
// why there is none.
struct TPicture::Read {
    Request request;
    BitmapError error = BitmapError::None;
    Text reason;
    QImage picture;
    QSize size;
};

// The thread that reads the files, one at a time. It outlives its picture while
// a read is on, as a read may never end: the picture, going, only tells it so,
// and the thread hands a read that ends after that to no one.
class TPicture::Worker {
public:
    Worker(TPicture* picture, QObject* context)
        : picture(picture)
        , context(context)
    { }

    static void Run(const std::shared_ptr<Worker>& worker)
    {
        std::thread([worker] { worker->Loop(); }).detach();
    }

    void Ask(Request request)
    {
        const std::lock_guard lock(mutex);
        asked = std::move(request);
        wake.notify_one();
    }

    void Leave()
    {
        const std::lock_guard lock(mutex);
        picture = nullptr;
        wake.notify_one();
    }

    void SetReader(Reader to)
    {
        const std::lock_guard lock(mutex);
        reader = std::move(to);
    }

private:
    void Loop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return asked || !picture; });
            if (!picture)
                return;
            Read read { .request = std::move(*asked) };
            asked.reset();
            const Reader reading = reader;
            lock.unlock();
            ReadFile(reading, read);
            lock.lock();
            // Posted while the picture is known to be there, the read reaches
            // it through its image's event queue, which its going empties.
            if (!picture)
                return;
            QMetaObject::invokeMethod(
                context, [to = picture, read = std::move(read)] { to->Finished(read); },
                Qt::QueuedConnection);
        }
    }

    static void ReadFile(const Reader& reader, Read& read)
    {
        // The file as the working directory gave it when the read was asked,
        // which may have changed since.
        const Request& request = read.request;
        BitmapResult result = reader(request.file.c_str(), request.shownWidth, request.shownHeight);
        read.error = result.Error;
        read.reason = std::move(result.Reason);
        if (result.Error != BitmapError::None)
            return;
        const Bitmap& bitmap = result.Picture;
        QImage decoded(bitmap.VisibleWidth, bitmap.VisibleHeight, QImage::Format_RGB32);
        for (std::int32_t y = 0; y < bitmap.VisibleHeight; ++y)
            std::memcpy(decoded.scanLine(y),
                bitmap.Pixels.data() + std::size_t(y) * bitmap.VisibleWidth,
                std::size_t(bitmap.VisibleWidth) * 4);
        decoded.setDevicePixelRatio(request.ratio);
        read.picture = std::move(decoded);
        read.size = QSize(bitmap.Width, bitmap.Height);
    }

    std::mutex mutex;
    std::condition_variable wake;
    TPicture* picture; // none once the picture has gone
    QObject* context;
    Reader reader = LoadBitmapFile;
    std::optional<Request> asked;
};

TPicture::TPicture(TImage& image)
    : image(image)
    , worker(std::make_shared<Worker>(this, &image))
{ }

TPicture::~TPicture()
{
    worker->Leave();
}

void TPicture::ReadWith(Reader reader)
{
    worker->SetReader(std::move(reader));
}

void TPicture::LoadFromFile(const Text& fileName)
{
    // Only what the area can show is decoded, in device pixels.
    const qreal ratio = image.devicePixelRatioF();
    Request request {
        .fileName = fileName,
        .file = ResolvedName(fileName),
        .shownWidth = static_cast<std::int32_t>(std::ceil(image.width() * ratio)),
        .shownHeight = static_cast<std::int32_t>(std::ceil(image.height() * ratio)),
        .ratio = ratio,
    };
    if (reading) {
        waiting = std::move(request);
        return;
    }
    if (!started) {
        Worker::Run(worker);
        started = true;
    }
    reading = true;
    worker->Ask(std::move(request));
}

void TPicture::Finished(const Read& read)
{
    reading = false;
    if (waiting) {
        reading = true;
        worker->Ask(std::move(*waiting));
        waiting.reset();
    }
    // A failed read is thrown inside Dispatch, as a handler's failure is, so
    // that one boundary reports both by the same rules.
    image.Owner()->Dispatch([&] { Show(read); });
}

void TPicture::Show(const Read& read)
{
    const Text& fileName = read.request.fileName;
    const Text& file = read.request.file;
    switch (read.error) {
    case BitmapError::None:
        break;
    case BitmapError::CannotOpen:
        throw EFOpenError("Cannot open file " + fileName, file, read.reason);
    case BitmapError::NotValid:
        throw EInvalidGraphic("Bitmap image is not valid", file, read.reason);
    case BitmapError::ReadError:
        throw EReadError("Stream read error", file, read.reason);
    }
    // Held still, the picture on show stays; the file counts as read all the same.
    if (!image.HoldsStill() || graphic.isNull()) {
        graphic = read.picture;
        shownFile = fileName;
        shownSize = read.size;
        image.update();
    }
    Application->FileRead(file);
}

QString TPicture::Description() const
{
    if (graphic.isNull())
        return {};
    return QString("%1, %2 by %3 pixels")
        .arg(ToQString(shownFile))
        .arg(shownSize.width())
        .arg(shownSize.height());
}
