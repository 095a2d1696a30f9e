// The cost of an assistive tool's question to the text box: every unit at,
// before and after every offset of the credits line, the ends and past them
// included, asked of the box the main window shows, with the caret at the
// start and at the end of the web address line. Prints the median, the
// 999th in 1000 and the longest answer against the target of a few
// milliseconds; on a busy machine the longest is the scheduler's.

#include "Textcode.h"
#include "application.h"
#include "createforms.h"

#include <QAccessible>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    using Clock = std::chrono::steady_clock;
    constexpr double TargetMilliseconds = 5;
    TApplication application("typewriter", argc, argv);
    CreateForms(application);
    Form1->Show();
    QAccessibleTextInterface* text
        = QAccessible::queryAccessibleInterface(Form1->Memo1)->textInterface();
    const int length = text->characterCount();
    std::vector<double> times;
    for (int round = 0; round < 20; ++round) {
        text->setCursorPosition(0);
        if (round % 2) {
            QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
            QCoreApplication::sendEvent(Form1->Memo1, &end);
        }
        for (const auto boundary : { QAccessible::CharBoundary, QAccessible::WordBoundary,
                 QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary,
                 QAccessible::LineBoundary, QAccessible::NoBoundary })
            for (int offset = -2; offset <= length + 2; ++offset)
                for (int kind = 0; kind < 3; ++kind) {
                    int start = 0;
                    int end = 0;
                    const auto begin = Clock::now();
                    if (kind == 0)
                        text->textBeforeOffset(offset, boundary, &start, &end);
                    else if (kind == 1)
                        text->textAtOffset(offset, boundary, &start, &end);
                    else
                        text->textAfterOffset(offset, boundary, &start, &end);
                    times.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                }
    }
    std::sort(times.begin(), times.end());
    std::printf("%zu answers: median %.4f ms, 999 in 1000 within %.4f ms, the longest %.4f ms "
                "(target: each within %.0f ms)\n",
        times.size(), times[times.size() / 2], times[times.size() * 999 / 1000], times.back(),
        TargetMilliseconds);
    return 0;
}
