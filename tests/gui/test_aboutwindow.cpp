#include "palette.h"
#include "program.h"
#include "random.h"

#include <QAccessible>
#include <QAction>
#include <QPointer>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Waits until the About window has shown each of the given picture sizes.
bool ShowsEach(QSet<QSize> sizes, int timeout = 20000)
{
    return WaitFor(
        [&] {
            sizes.remove(Shown());
            return sizes.isEmpty();
        },
        timeout);
}

// Long enough for several picture ticks, each of which may fail while a box is
// open.
constexpr qint64 HoldOpen = 500;

QSet<QSize> Both()
{
    return { QSize(193, 105), QSize(20, 10) };
}

// A file system that stalls, for the About window's reads: each read first
// waits at a FIFO, the gate, which it opens for reading, until the test opens
// it for writing; then it reads the file as the program does. The reader holds
// what it shares with the test, as a read let through after the test may still
// come to it.
class Gate {
public:
    explicit Gate(const Program& program)
        : passage(std::make_shared<Passage>(program.pictures.Path("gate").toStdString()))
    {
        if (mkfifo(passage->gate.c_str(), 0600) == 0)
            Form2->Image1->Picture()->ReadWith(
                [passage = passage](const char* file, std::int32_t width, std::int32_t height) {
                    passage->Reach(file);
                    const int gate = ::open(passage->gate.c_str(), O_RDONLY | O_CLOEXEC);
                    if (gate >= 0)
                        ::close(gate);
                    return LoadBitmapFile(file, width, height);
                });
    }
    // A read still waiting is let through, so that no thread waits on after the test.
    ~Gate()
    {
        const int end = ::open(passage->gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (end >= 0)
            ::close(end);
        if (held >= 0)
            ::close(held);
    }

    // How many reads have come to the gate.
    int Reached() const { return static_cast<int>(passage->Reached().size()); }
    // The files of the reads that have come to the gate, in order.
    QStringList Files() const { return passage->Reached(); }
    // Lets the one read at the gate through, once it is there; those after it wait.
    bool LetOneThrough() const
    {
        const int end = ::open(passage->gate.c_str(), O_WRONLY | O_CLOEXEC);
        return end >= 0 && ::close(end) == 0;
    }
    // Lets every read through from now on.
    bool Open()
    {
        held = ::open(passage->gate.c_str(), O_RDWR | O_CLOEXEC);
        return held >= 0;
    }

private:
    struct Passage {
        explicit Passage(std::string gate)
            : gate(std::move(gate))
        { }
        void Reach(const char* file)
        {
            const std::lock_guard lock(mutex);
            files.append(QString::fromLocal8Bit(file));
        }
        QStringList Reached() const
        {
            const std::lock_guard lock(mutex);
            return files;
        }

        const std::string gate;
        mutable std::mutex mutex;
        QStringList files;
    };

    std::shared_ptr<Passage> passage;
    int held = -1;
};

// What is wrong with pic2.bmp.
enum class Fault { Missing, CutShort, TooWide };

// How the main window is asked to end the program.
enum class ExitBy { Click, AltE };

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(ExitBy)

class TestAboutWindow : public QObject {
    Q_OBJECT

private slots:
    void creatorShowsAndActivates();
    void creatorAgainDoesNotRestartTheTimer();
    void everyTickReseedsFromTheClock();
    void closingHidesAndTheTimerRunsOn();
    void aBoxSaysWhichFileAndWhy_data();
    void aBoxSaysWhichFileAndWhy();
    void escapeIsCloseInAboutOnly_data();
    void escapeIsCloseInAboutOnly();
    void missingFilesAreReportedOnceEach_data();
    void missingFilesAreReportedOnceEach();
    void mainWindowStaysUsableWhileABoxIsOpen_data();
    void mainWindowStaysUsableWhileABoxIsOpen();
    void workingDirectoryDecides();
    void pictureIsClippedAtTheTopLeft_data();
    void pictureIsClippedAtTheTopLeft();
    void pictureIsANamedImage();
    void aStalledReadHoldsUpNoTick();
    void readsEndInTheOrderAsked();
    void aReadTakesTheFolderOfItsTick();
    void aStalledReadIsFollowedByTheLatestTick();
};

void TestAboutWindow::creatorShowsAndActivates()
{
    Program program;
    Form1->Show();
    QVERIFY(!Form2->isVisible());
    QVERIFY(!Form2->Timer1->Enabled());
    QCOMPARE(Form2->Timer1->Interval(), 100);
    QCOMPARE(Form2->Image1->accessibleName(), QString("Picture"));

    Form1->Creator1->Action()->trigger();
    QVERIFY(Form2->isVisible());
    QCOMPARE(program.application.ActiveForm(), Form2);
    QVERIFY(Form2->Timer1->Enabled());
    QVERIFY(Shown().isEmpty());
    QVERIFY(WaitActive(Form2));
    QCOMPARE(QApplication::focusWidget(), Form2->Button1);
    QVERIFY(ShowsEach(Both()));
}

// Closing About and choosing Creator again, faster than the picture interval,
// activates About each time, and so runs its handler each time: that must not
// hold pictures back.
void TestAboutWindow::creatorAgainDoesNotRestartTheTimer()
{
    Program program;
    Form1->Show();
    qint64 lastKey = 0;
    int loads = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            Form2->Button1->click();
            Form1->Creator1->Action()->trigger();
            const qint64 key = Form2->Image1->Picture()->Graphic().cacheKey();
            loads += key != lastKey;
            lastKey = key;
            return loads >= 4;
        },
        20000));
    QVERIFY(Form2->isVisible());
}

// Forced into one state before every tick, the generator still picks both
// pictures: the tick reseeds it from the clock.
void TestAboutWindow::everyTickReseedsFromTheClock()
{
    Program program;
    const TNotifyEvent tick = Form2->Timer1->OnTimer;
    Form2->Timer1->OnTimer = [tick] {
        RandSeed = 0;
        tick();
    };
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    QVERIFY(ShowsEach(Both()));
}

void TestAboutWindow::closingHidesAndTheTimerRunsOn()
{
    Program program;
    BoxWatcher watcher;
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    QVERIFY(ShowsEach(Both()));
    Form2->Button1->click();
    QVERIFY(!Form2->isVisible());
    QCOMPARE(program.application.ActiveForm(), Form1);
    QVERIFY(Form2->Timer1->Enabled());

    QVERIFY(QFile::remove(program.pictures.Path("pic2.bmp")));
    QVERIFY2(WaitFor([&] { return !watcher.boxes.isEmpty(); }, 20000), "no box for pic2.bmp");
    QCOMPARE(watcher.boxes.first().title, QString("typewriter"));
    QCOMPARE(watcher.boxes.first().text, QString("Cannot open file pic2.bmp."));
    QVERIFY(!Form2->isVisible());
}

void TestAboutWindow::aBoxSaysWhichFileAndWhy_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why");
    QTest::newRow("missing") << Fault::Missing << "Cannot open file pic2.bmp."
                             << QString::fromLocal8Bit(std::strerror(ENOENT)) + ".";
    QTest::newRow("cut short") << Fault::CutShort << "Stream read error."
                               << "The file ends after 100 bytes; its headers announce 854.";
    QTest::newRow("too wide") << Fault::TooWide << "Bitmap image is not valid."
                              << "It is 40000 pixels wide, more than the 32768 that are read.";
}

// Below its message, a box names the file with its folder, and why it failed.
void TestAboutWindow::aBoxSaysWhichFileAndWhy()
{
    QFETCH(Fault, fault);
    QFETCH(QString, text);
    QFETCH(QString, why);
    Program program;
    BoxWatcher watcher;
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    QVERIFY(ShowsEach(Both()));
    const QString path = program.pictures.Path("pic2.bmp");
    const std::string good = fixture::BitmapFile({ .width = 20, .height = 10, .bitCount = 32 });
    switch (fault) {
    case Fault::Missing:
        QVERIFY(QFile::remove(path));
        break;
    case Fault::CutShort:
        program.pictures.Write("pic2.bmp", good.substr(0, 100));
        break;
    case Fault::TooWide:
        program.pictures.Write("pic2.bmp",
            fixture::BitmapFile({ .width = 40000, .height = 1, .bitCount = 1 }).substr(0, 100));
        break;
    }
    QVERIFY2(WaitFor([&] { return !watcher.boxes.isEmpty(); }, 20000), "no box for pic2.bmp");
    QCOMPARE(watcher.boxes.first().text, text);
    QCOMPARE(watcher.boxes.first().detail, path + ": " + why);
}

void TestAboutWindow::escapeIsCloseInAboutOnly_data()
{
    QTest::addColumn<bool>("inAbout");
    QTest::newRow("Escape in About closes it") << true;
    QTest::newRow("Escape in the main window does nothing") << false;
}

void TestAboutWindow::escapeIsCloseInAboutOnly()
{
    QFETCH(bool, inAbout);
    Program program;
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    QVERIFY(WaitActive(Form2));
    TForm* pressedIn = inAbout ? static_cast<TForm*>(Form2) : Form1;
    pressedIn->activateWindow();
    QVERIFY(WaitActive(pressedIn));
    QTest::keyClick(pressedIn->windowHandle(), Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(Form2->isVisible(), !inAbout, 10000);
    QVERIFY(Form1->isVisible());
    QCOMPARE(program.application.ActiveForm(), Form1);
    QVERIFY(Form2->Timer1->Enabled());
}

void TestAboutWindow::missingFilesAreReportedOnceEach_data()
{
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QSize>("kept");
    QTest::newRow("pic1.bmp") << QStringList { "pic1.bmp" } << QSize(20, 10);
    QTest::newRow("both") << QStringList { "pic1.bmp", "pic2.bmp" } << QSize(0, 0);
}

// However many ticks pick a missing file, it is reported once, and the area
// keeps the other picture; hidden, About reports nothing more. Chosen again,
// Creator reports each missing file anew.
void TestAboutWindow::missingFilesAreReportedOnceEach()
{
    QFETCH(QStringList, missing);
    QFETCH(QSize, kept);
    Program program;
    QStringList reported;
    for (const QString& name : missing) {
        QVERIFY(QFile::remove(program.pictures.Path(name)));
        reported.append("Cannot open file " + name + ".");
    }
    const auto ticks = CountPictureTicks();
    BoxWatcher watcher(HoldOpen);
    const auto texts = [&] {
        QStringList texts = watcher.Texts();
        texts.sort();
        return texts;
    };
    // Waits until the boxes seen are these, then twenty ticks more.
    const auto reportedAre = [&](QStringList expected, const char* when) {
        expected.sort();
        if (!WaitFor([&] { return texts() == expected; }, 30000)) {
            qWarning() << when << "the boxes were" << texts();
            return false;
        }
        const int then = *ticks;
        return WaitFor([&] { return *ticks >= then + 20 && OpenBoxes().isEmpty(); }, 30000)
            && texts() == expected;
    };

    Form1->Show();
    Form1->Creator1->Action()->trigger();
    QVERIFY(reportedAre(reported, "shown:"));
    QVERIFY(ShowsEach({ kept }));

    Form2->Button1->click();
    QVERIFY(!Form2->isVisible());
    QVERIFY(reportedAre(reported, "hidden:"));

    Form1->Creator1->Action()->trigger();
    QVERIFY(reportedAre(reported + reported, "shown again:"));
    QCOMPARE(Shown(), kept);
}

void TestAboutWindow::mainWindowStaysUsableWhileABoxIsOpen_data()
{
    QTest::addColumn<bool>("aboutShown");
    QTest::addColumn<ExitBy>("how");
    for (const bool shown : { true, false }) {
        const char* about = shown ? "About shown" : "About hidden";
        QTest::addRow("%s, Exit clicked", about) << shown << ExitBy::Click;
        QTest::addRow("%s, Alt+E", about) << shown << ExitBy::AltE;
    }
}

// With every picture failing, a box opens and is left open. It blocks the About
// window, whose timer failed, if that was on show when the box opened, and
// nothing else: a box for a hidden window leaves it usable when shown again. Clicked into, the main
// window becomes the active form again and ends the program when asked, ending the box's event loop
// too. Input goes through the window system, which drops what a modal box blocks.
void TestAboutWindow::mainWindowStaysUsableWhileABoxIsOpen()
{
    QFETCH(bool, aboutShown);
    QFETCH(ExitBy, how);
    Program program;
    QPointer<QMessageBox> box;
    bool boxOpened = false;
    bool aboutClosedUnderBox = false;
    bool mainActiveUnderBox = false;
    bool exitAsked = false;

    QTimer script;
    connect(&script, &QTimer::timeout, &program.application, [&] {
        if (!Form2->Timer1->Enabled()) {
            Form1->Creator1->Action()->trigger();
            if (!aboutShown)
                Form2->Button1->click();
            QFile::remove(program.pictures.Path("pic1.bmp"));
            QFile::remove(program.pictures.Path("pic2.bmp"));
            return;
        }
        if (!box) {
            if (OpenBoxes().isEmpty())
                return;
            box = OpenBoxes().first();
            boxOpened = true;
            if (!aboutShown)
                Form1->Creator1->Action()->trigger();
            const QPoint close = Form2->Button1->mapTo(Form2, Form2->Button1->rect().center());
            QTest::mouseClick(Form2->windowHandle(), Qt::LeftButton, {}, close);
            aboutClosedUnderBox = !Form2->isVisible();
            Form1->activateWindow();
            return;
        }
        if (exitAsked || QApplication::activeWindow() != Form1 || !box->isVisible())
            return;
        mainActiveUnderBox = program.application.ActiveForm() == Form1;
        exitAsked = true;
        switch (how) {
        case ExitBy::Click: {
            const QPoint exit = Form1->Button1->mapTo(Form1, Form1->Button1->rect().center());
            QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {}, exit);
            break;
        }
        case ExitBy::AltE:
            QTest::keyClick(Form1->windowHandle(), Qt::Key_E, Qt::AltModifier);
            break;
        }
    });
    script.start(10);
    const bool ended = RunUntilEnded(program);

    QVERIFY2(boxOpened, "no error box opened");
    QCOMPARE(aboutClosedUnderBox, !aboutShown);
    QVERIFY2(mainActiveUnderBox, "the main window was not the active form under the box");
    QVERIFY2(exitAsked && ended, "the program did not end when asked");
    QCOMPARE(Form2->isVisible(), aboutShown);
}

void TestAboutWindow::workingDirectoryDecides()
{
    Program program;
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    QVERIFY(ShowsEach(Both()));

    QTemporaryDir elsewhere;
    for (const auto& [name, side] :
        { std::pair { "pic1.bmp", 30 }, std::pair { "pic2.bmp", 40 } }) {
        QFile file(elsewhere.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            QByteArray::fromStdString(fixture::BitmapFile({ .width = side, .height = side })));
    }
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    QVERIFY(ShowsEach({ QSize(30, 30), QSize(40, 40) }));
    QVERIFY(QDir::setCurrent(program.pictures.folder.path()));
}

void TestAboutWindow::pictureIsClippedAtTheTopLeft_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("larger than the area") << 400 << 300;
    QTest::newRow("smaller than the area") << 50 << 20;
}

// Rendered as a user sees it: the picture's top-left pixel at the area's corner,
// the window's colour wherever the picture does not reach, nothing past the area.
void TestAboutWindow::pictureIsClippedAtTheTopLeft()
{
    QFETCH(int, width);
    QFETCH(int, height);
    Program program;
    const auto color
        = [](int x, int y) { return static_cast<std::uint32_t>(x << 16 | y << 8 | 0x80); };
    const std::string bytes
        = fixture::BitmapFile({ .width = width, .height = height, .pixel = color });
    program.pictures.Write("pic1.bmp", bytes);
    program.pictures.Write("pic2.bmp", bytes);
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    QVERIFY(WaitFor([] { return !Shown().isEmpty(); }, 20000));

    const QImage window = Form2->Client()->grab().toImage();
    const QPoint corner = Form2->Image1->geometry().topLeft();
    const QRgb background = ColorOf(clWindowFrame).rgb();
    QCOMPARE(window.pixel(corner) & 0xffffff, color(0, 0));
    QCOMPARE(window.pixel(corner + QPoint(10, 5)) & 0xffffff, color(10, 5));
    QCOMPARE(window.pixel(corner + QPoint(-1, 0)), background);
    const QPoint past(std::min(width, 193), std::min(height, 105));
    QCOMPARE(window.pixel(corner + QPoint(past.x(), 0)), background);
    QCOMPARE(window.pixel(corner + QPoint(0, past.y())), background);
    if (width > 193)
        QCOMPARE(window.pixel(corner + QPoint(192, 104)) & 0xffffff, color(192, 104));
}

// The picture is an image named "Picture", described by the file on show and
// that file's whole size, which the area may show only part of, and which its
// name says after "Picture" too. That a new picture sends assistive tools no
// event is heard end to end: Qt's offscreen platform delivers no
// accessibility events. The About window says what it holds.
void TestAboutWindow::pictureIsANamedImage()
{
    Program program;
    program.pictures.Write("pic1.bmp", fixture::BitmapFile({ .width = 300, .height = 120 }));
    const QHash<QSize, QString> described {
        { QSize(193, 105), "pic1.bmp, 300 by 120 pixels" },
        { QSize(20, 10), "pic2.bmp, 20 by 10 pixels" },
    };
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Form2->Image1);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Graphic);
    QCOMPARE(accessible->text(QAccessible::Name), QString("Picture"));
    QVERIFY(accessible->imageInterface());
    QCOMPARE(accessible->text(QAccessible::Description), QString());
    const QString holds
        = QAccessible::queryAccessibleInterface(Form2)->text(QAccessible::Description);
    for (const char* part : { "picture", "pic1.bmp", "pic2.bmp", "Close" })
        QVERIFY2(holds.contains(part), qPrintable(holds));

    QStringList wrong;
    QSet<QString> seen;
    QVERIFY2(WaitFor(
                 [&] {
                     if (Shown().isEmpty())
                         return false;
                     const QString said = accessible->text(QAccessible::Description);
                     if (said != described.value(Shown())
                         || accessible->imageInterface()->imageDescription() != said
                         || accessible->text(QAccessible::Name) != "Picture, " + said)
                         wrong.append(said);
                     seen.insert(said);
                     return seen.size() == 2;
                 },
                 20000),
        qPrintable(QStringList(seen.begin(), seen.end()).join(", ")));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
}

// A read that does not end holds up no tick: the marquees type on and the
// picture's ticks go on, and none of them starts another read while it lasts.
// Once it ends, its picture shows and one read follows, of the file asked last,
// not one for each tick meanwhile.
void TestAboutWindow::aStalledReadHoldsUpNoTick()
{
    Program program;
    Gate gate(program);
    const auto ticks = CountPictureTicks();
    const auto memo = RecordMemo();
    const auto titles = Record(Form1);
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    QVERIFY(
        WaitFor([&] { return *ticks >= 10 && memo->size() >= 15 && titles->size() >= 10; }, 30000));
    QCOMPARE(gate.Reached(), 1);
    QVERIFY(Shown().isEmpty());
    QVERIFY(OpenBoxes().isEmpty());

    QVERIFY(gate.LetOneThrough());
    QVERIFY(WaitFor([] { return !Shown().isEmpty(); }, 20000));
    QVERIFY(WaitFor([&] { return gate.Reached() == 2; }, 20000));
    int then = *ticks;
    QVERIFY(WaitFor([&] { return *ticks >= then + 10; }, 30000));
    QCOMPARE(gate.Reached(), 2);

    // The ticks while the second read waited left one read to follow it, not
    // one each: from here on, reads keep to the ticks.
    then = *ticks;
    QVERIFY(gate.Open());
    QVERIFY(WaitFor([&] { return *ticks >= then + 5; }, 30000));
    QVERIFY2(gate.Reached() <= 3 + *ticks - then,
        qPrintable(QString("%1 reads in %2 ticks").arg(gate.Reached() - 2).arg(*ticks - then)));
}

// Reads end in the order they were asked, each shown or reported before the
// next: a picture, then a failure in a box while the picture stays. Once both
// files have been read again, the same failure is reported anew.
void TestAboutWindow::readsEndInTheOrderAsked()
{
    Program program;
    Gate gate(program);
    BoxWatcher watcher;
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    QVERIFY(WaitFor([&] { return gate.Reached() == 1; }, 20000));
    QVERIFY(gate.LetOneThrough());
    QVERIFY(WaitFor([] { return !Shown().isEmpty(); }, 20000));
    const QSize first = Shown();

    for (const char* name : { "pic1.bmp", "pic2.bmp" })
        QVERIFY(QFile::rename(program.pictures.Path(name), program.pictures.Path(name) + ".away"));
    QVERIFY(WaitFor([&] { return gate.Reached() == 2; }, 20000));
    QVERIFY(gate.LetOneThrough());
    QVERIFY(WaitFor([&] { return !watcher.boxes.isEmpty(); }, 20000));
    QCOMPARE(Shown(), first);
    const QString missing = watcher.boxes.first().text.mid(QString("Cannot open file ").size());
    QVERIFY2(missing == "pic1.bmp." || missing == "pic2.bmp.", qPrintable(missing));
    QCOMPARE(watcher.boxes.first().detail,
        program.pictures.Path(missing.chopped(1)) + ": "
            + QString::fromLocal8Bit(std::strerror(ENOENT)) + ".");

    for (const char* name : { "pic1.bmp", "pic2.bmp" })
        QVERIFY(QFile::rename(program.pictures.Path(name) + ".away", program.pictures.Path(name)));
    QVERIFY(gate.Open());
    QVERIFY(WaitFor([&] { return !Shown().isEmpty() && Shown() != first; }, 20000));
    QVERIFY(ShowsEach({ first }));
    QCOMPARE(watcher.boxes.size(), 1);
    QVERIFY(QFile::remove(program.pictures.Path(missing.chopped(1))));
    QVERIFY(WaitFor([&] { return watcher.boxes.size() == 2; }, 20000));
    QCOMPARE(watcher.boxes.last().text, watcher.boxes.first().text);
}

// A read asked for in one working directory reads that directory's file, also
// when the directory changes before the read begins.
void TestAboutWindow::aReadTakesTheFolderOfItsTick()
{
    Program program;
    Gate gate(program);
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    QVERIFY(WaitFor([&] { return gate.Reached() == 1; }, 20000));

    QTemporaryDir elsewhere;
    for (const char* name : { "pic1.bmp", "pic2.bmp" })
        WriteFile(elsewhere.filePath(name), fixture::BitmapFile({ .width = 30, .height = 30 }));
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    QVERIFY(gate.LetOneThrough());
    const bool shown = WaitFor([] { return !Shown().isEmpty(); }, 20000);
    const QSize size = Shown();
    QVERIFY(QDir::setCurrent(program.pictures.folder.path()));
    QVERIFY2(shown && Both().contains(size), "the picture of the folder asked in did not show");
}

// The ticks while a read stalls leave one read to follow it: the last tick's,
// its file in the folder that tick was in, not the first one's that waited.
void TestAboutWindow::aStalledReadIsFollowedByTheLatestTick()
{
    QTemporaryDir first;
    QTemporaryDir last;
    Program program;
    for (const char* name : { "pic1.bmp", "pic2.bmp" }) {
        WriteFile(first.filePath(name), fixture::BitmapFile({ .width = 30, .height = 30 }));
        WriteFile(last.filePath(name), fixture::BitmapFile({ .width = 40, .height = 40 }));
    }
    Gate gate(program);
    const auto ticks = CountPictureTicks();
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    QVERIFY(WaitFor([&] { return gate.Reached() == 1; }, 20000));

    // Each folder in turn for a few ticks, while the first read stalls.
    for (const QTemporaryDir* folder : { &first, &last }) {
        QVERIFY(QDir::setCurrent(folder->path()));
        const int then = *ticks;
        QVERIFY(WaitFor([&] { return *ticks >= then + 3; }, 20000));
    }
    QVERIFY(gate.LetOneThrough());
    QVERIFY(WaitFor([&] { return gate.Reached() == 2; }, 20000));
    const QString followed = gate.Files().at(1);
    QVERIFY2(followed.startsWith(last.path() + '/'), qPrintable(followed));
    QVERIFY(gate.LetOneThrough());
    QVERIFY(WaitFor([] { return Shown() == QSize(40, 40); }, 20000));
}

int main(int argc, char* argv[])
{
    TestAboutWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_aboutwindow.moc"
