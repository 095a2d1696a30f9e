// The least a program can do to show what typewriter shows: a bare Qt window
// with the same widgets whose title and memo are set on the same timers, from
// the same texts, with nothing else. The benchmarks measure typewriter against it.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

const QString Caption = "Created by Quellmar";
const QString Memo = "This marquee was created by Quellmar, of http://www.quillworks.example"
                     "....quillworks.example is created by Ada & Milo. Email any questions to "
                     "hello@quillworks.example";

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu("About")->addAction("Creator");
    auto* client = new QWidget;
    window.setCentralWidget(client);
    auto* memo = new QPlainTextEdit(client);
    memo->setGeometry(8, 24, 313, 81);
    memo->setReadOnly(true);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* button = new QPushButton("&Exit", client);
    button->setGeometry(128, 112, 75, 25);
    window.setGeometry(216, 142, 336, 191);

    qsizetype captionTyped = 0;
    qsizetype memoTyped = 0;
    QTimer captionTimer;
    captionTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&captionTimer, &QTimer::timeout, &window, [&] {
        captionTyped = captionTyped == Caption.size() ? 0 : captionTyped + 1;
        window.setWindowTitle(" " + Caption.left(captionTyped));
    });
    QTimer memoTimer;
    memoTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&memoTimer, &QTimer::timeout, &window, [&] {
        memoTyped = memoTyped == Memo.size() ? 0 : memoTyped + 1;
        memo->setPlainText(" " + Memo.left(memoTyped));
    });
    captionTimer.start(100);
    memoTimer.start(70);
    window.show();
    return application.exec();
}
