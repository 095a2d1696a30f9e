#include "bitmap.h"
#include "bitmap_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Set by a test: the next open of this path first puts a FIFO in place of the
// file, as another program could between the reader's check and its open.
std::atomic<const char*> swapOnOpen = nullptr;

// Set by a test: once this path is opened, the file is cut to cutTo bytes just
// before the first read of it, as another program could after the reader took
// its size.
std::atomic<const char*> cutOnRead = nullptr;
std::atomic<int> cutDescriptor = -1;
off_t cutTo = 0;

} // namespace

// The reader's opens, and every other open of this program, pass through here:
// the system call boundary is the seam where the test swaps the file.
extern "C" int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, unsigned int));
        va_end(arguments);
    }
    if (const char* swap = swapOnOpen.load(); swap && std::strcmp(path, swap) == 0) {
        swapOnOpen = nullptr;
        ::unlink(path);
        ::mkfifo(path, 0600);
    }
    const auto fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
    if (const char* cut = cutOnRead.load(); cut && fd >= 0 && std::strcmp(path, cut) == 0)
        cutDescriptor = fd;
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));

// Positioned reads, the reader's, pass through here too.
extern "C" ssize_t pread(int fd, void* into, size_t count, off_t offset)
{
    if (int expected = fd; fd >= 0 && cutDescriptor.compare_exchange_strong(expected, -1))
        if (::truncate(cutOnRead.exchange(nullptr), cutTo) != 0)
            std::perror("truncate");
    return static_cast<ssize_t>(::syscall(SYS_pread64, fd, into, count, offset));
}

extern "C" ssize_t pread64(int fd, void* into, size_t count, off_t offset)
    __attribute__((alias("pread")));

class TestFifo : public QObject {
    Q_OBJECT

private slots:
    void fifoWithAWaitingWriterStaysUnopened();
    void fifoSwappedInBeforeTheOpenDoesNotBlock();
    void fileCutAfterItsSizeIsTakenIsAReadError();
};

// Opening a FIFO would hand a writer waiting on it a reader; the kernel notes
// every open of it, so the test sees whether the reader opened it at all.
void TestFifo::fifoWithAWaitingWriterStaysUnopened()
{
    QTemporaryDir folder;
    const QByteArray path = folder.filePath("pic1.bmp").toLocal8Bit();
    QCOMPARE(mkfifo(path, 0600), 0);
    auto writer = std::async(std::launch::async, [&] { return ::open(path, O_WRONLY); });
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(inotify_add_watch(watch, path, IN_OPEN) >= 0);

    QCOMPARE(LoadBitmapFile(path, 193, 105).Error, BitmapError::CannotOpen);
    char event[sizeof(inotify_event) + NAME_MAX + 1];
    const bool opened = ::read(watch, event, sizeof event) > 0;

    // Lets the writer go.
    const int reader = ::open(path, O_RDONLY | O_NONBLOCK);
    ::close(writer.get());
    ::close(reader);
    ::close(watch);
    QVERIFY2(!opened, "the reader opened the FIFO");
}

// The check sees a regular file; a FIFO without a writer is there by the open.
// A blocking open would wait for a writer for ever: the test gives it one after
// a generous while, so that a failure ends.
void TestFifo::fifoSwappedInBeforeTheOpenDoesNotBlock()
{
    QTemporaryDir folder;
    const QByteArray path = folder.filePath("pic1.bmp").toLocal8Bit();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(fixture::BitmapFile({})));
    file.close();

    swapOnOpen = path.constData();
    auto load = std::async(std::launch::async, [&] { return LoadBitmapFile(path, 193, 105); });
    const bool blocked = load.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
    swapOnOpen = nullptr;
    if (blocked)
        ::close(::open(path, O_WRONLY | O_NONBLOCK));
    const BitmapResult result = load.get();
    QVERIFY2(!blocked, "the open blocked on the FIFO");
    QCOMPARE(result.Error, BitmapError::CannotOpen);
}

// The reader takes the file's size, which covers the whole picture; the file is
// cut before the first read. The bytes that are not there are a read error,
// never pixels.
void TestFifo::fileCutAfterItsSizeIsTakenIsAReadError()
{
    QTemporaryDir folder;
    const QByteArray path = folder.filePath("pic1.bmp").toLocal8Bit();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(fixture::BitmapFile({ .width = 40, .height = 30 })));
    file.close();

    cutTo = 60;
    cutOnRead = path.constData();
    const BitmapResult result = LoadBitmapFile(path, 193, 105);
    const bool cut = cutOnRead.exchange(nullptr) == nullptr;
    cutDescriptor = -1;
    QVERIFY2(cut, "the reader did not read the file with pread");
    QCOMPARE(QFileInfo(path).size(), qint64 { 60 });
    QCOMPARE(result.Error, BitmapError::ReadError);
    QCOMPARE(QByteArray::fromStdString(result.Reason),
        QByteArray("The file ends after 60 bytes; its headers announce 3654"));
    QVERIFY(result.Picture.Pixels.empty());
}

QTEST_GUILESS_MAIN(TestFifo)
#include "test_fifo.moc"
