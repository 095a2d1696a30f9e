// The cost of an assistive tool's question to the text box: every unit at,
// before and after every offset of the credits line, the ends and past them
// included, asked of the box the main window shows, with the caret at the
// start and at the end of the web address line. Prints the median and the
// longest answer against the target of a few milliseconds.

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
    constexpr double TargetMilliseconds = 2;
    TApplication application("typewriter", argc, argv);
    CreateForms(application);
    Form1->Show();
    QAccessibleTextInterface* text
        = QAccessible::queryAccessibleInterface(Form1->Memo1)->textInterface();
    const int length = text->characterCount();
    using Ask = QString (QAccessibleTextInterface::*)(
        int, QAccessible::TextBoundaryType, int*, int*) const;
    const Ask asks[] = { &QAccessibleTextInterface::textBeforeOffset,
        &QAccessibleTextInterface::textAtOffset, &QAccessibleTextInterface::textAfterOffset };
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
                for (const Ask ask : asks) {
                    int start = 0;
                    int end = 0;
                    const auto begin = Clock::now();
                    (text->*ask)(offset, boundary, &start, &end);
                    times.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                }
    }
    std::sort(times.begin(), times.end());
    std::printf("%zu answers: median %.4f ms, longest %.4f ms (target: each under %.0f ms)\n",
        times.size(), times[times.size() / 2], times.back(), TargetMilliseconds);
    return 0;
}
