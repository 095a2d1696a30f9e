#pragma once

#include "Textcode.h"
#include "application.h"
#include "bitmap_writer.h"
#include "boxes.h"
#include "createforms.h"
#include "form2code.h"
#include "typing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

// Replaces the file at path at once: a tick meanwhile reads the old file or
// the new one, never one half written.
inline void WriteFile(const QString& path, const std::string& bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.commit();
}

// A working directory of its own holding the two pictures, for as long as it lives.
struct PictureFolder {
    QTemporaryDir folder;
    QString previous = QDir::currentPath();

    PictureFolder()
    {
        Write("pic1.bmp", fixture::BitmapFile({ .width = 193, .height = 105 }));
        Write("pic2.bmp", fixture::BitmapFile({ .width = 20, .height = 10, .bitCount = 32 }));
        QDir::setCurrent(folder.path());
    }
    ~PictureFolder() { QDir::setCurrent(previous); }

    QString Path(const QString& name) const { return folder.filePath(name); }
    void Write(const QString& name, const std::string& bytes) const
    {
        WriteFile(Path(name), bytes);
    }
};

// A fresh instance of the program for one test: the application object and its
// two windows, created as the program's entry creates them, in a folder with
// the two pictures.
struct Program {
    PictureFolder pictures;
    // With an extension, which the error boxes' title leaves out.
    TApplication application { "/usr/bin/typewriter.bin" };

    Program() { CreateForms(application); }
};

// The picture the About window has on show, told apart by its size, or an
// empty size before any.
inline QSize Shown()
{
    return Form2->Image1->Picture()->Graphic().size();
}

// Counts the picture ticks of the program created last, failing or not; the
// count lives as long as the handler or the caller's copy does.
inline std::shared_ptr<int> CountPictureTicks()
{
    auto ticks = std::make_shared<int>(0);
    Form2->Timer1->OnTimer = [ticks, tick = Form2->Timer1->OnTimer] {
        ++*ticks;
        tick();
    };
    return ticks;
}

// Runs the program's event loop with script called from inside it; the loop
// ends when script returns, also when a check in it has failed.
template <typename Script> void RunProgram(Program& program, Script script)
{
    QTimer::singleShot(0, &program.application, [&] {
        script();
        program.application.Terminate();
    });
    program.application.Run();
}

// Runs the program's event loop until the program ends itself, or for at most
// twenty seconds; whether it ended itself.
inline bool RunUntilEnded(Program& program)
{
    bool timedOut = false;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, &program.application, [&] {
        timedOut = true;
        program.application.Terminate();
    });
    watchdog.start(20000);
    program.application.Run();
    return !timedOut;
}

// Every text the main window's memo shows, in order, from now on: the window
// sets it as it is armed and on each tick of the memo's timer. The list lives
// as long as the handlers or the caller's copy do.
inline std::shared_ptr<QStringList> RecordMemo()
{
    auto shown = std::make_shared<QStringList>();
    const auto note = [shown] { shown->append(ToQString(Form1->Memo1->GetText())); };
    Form1->OnActivate = [arm = Form1->OnActivate, note] { arm(), note(); };
    Form1->Timer2->OnTimer = [tick = Form1->Timer2->OnTimer, note] { tick(), note(); };
    return shown;
}

// Every title a window shows, in order, from now on; the list lives as long as
// the connection or the caller's copy does.
inline std::shared_ptr<QStringList> Record(QWidget* window)
{
    auto shown = std::make_shared<QStringList>();
    QObject::connect(window, &QWidget::windowTitleChanged, window,
        [shown](const QString& title) { shown->append(title); });
    return shown;
}

// Waits until the window system has made window the active one.
inline bool WaitActive(QWidget* window)
{
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 10000);
}

// Watches for error boxes from inside whatever event loop runs, the boxes' own
// included: it notes each box's title and texts once, and presses its OK button
// once the box has been open for holdFor milliseconds.
class BoxWatcher : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        QString detail; // the line below the text
    };

    explicit BoxWatcher(qint64 holdFor = 0)
    {
        clock.start();
        connect(&poll, &QTimer::timeout, this, [this, holdFor] {
            for (QMessageBox* box : OpenBoxes()) {
                if (box->property("seenAt").isNull()) {
                    box->setProperty("seenAt", clock.elapsed());
                    boxes.append({ box->windowTitle(), box->text(), box->informativeText() });
                }
                if (clock.elapsed() - box->property("seenAt").toLongLong() >= holdFor)
                    box->button(QMessageBox::Ok)->click();
            }
        });
        poll.start(5);
    }

    // The texts of the boxes seen, in order.
    QStringList Texts() const
    {
        QStringList texts;
        for (const Box& box : boxes)
            texts.append(box.text);
        return texts;
    }

    QList<Box> boxes;

private:
    QTimer poll;
    QElapsedTimer clock;
};
