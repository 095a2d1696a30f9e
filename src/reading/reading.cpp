#include "reading.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace {

// A line break is laid out as a forced break within the one paragraph, which
// keeps the text's offsets as they are.
QString WithLineSeparators(QString text)
{
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

// Where the line of a layout starts and ends in its text; a line that ends in
// a space which wraps it ends before that space, so that its end stays on it.
TSpan CaretSpanOf(const QTextLayout& layout, const QTextLine& line)
{
    int end = line.textStart() + line.textLength();
    const bool wrapped = line.lineNumber() + 1 < layout.lineCount();
    if (wrapped && end > line.textStart() && layout.text().at(end - 1).isSpace())
        --end;
    return { line.textStart(), end };
}

} // namespace

std::shared_ptr<QTextLayout> LayOutText(const QString& text, const QFont& font, qreal width)
{
    auto layout = std::make_shared<QTextLayout>(WithLineSeparators(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // The glyphs are kept for the repaints to come.
    layout->setCacheEnabled(true);
    qreal height = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        if (line.leading() < 0)
            height += std::ceil(line.leading());
    }
    layout->endLayout();
    return layout;
}

QRectF CharacterRectIn(const QTextLayout& layout, int offset)
{
    const QString& text = layout.text();
    const QTextLine line = layout.lineForTextPosition(offset);
    if (offset < 0 || offset >= text.size() || !line.isValid())
        return {};
    const qreal left = line.cursorToX(offset);
    // The space that wraps a line lies past its last cursor position.
    const qreal right = offset + 1 <= line.textStart() + line.textLength()
        ? line.cursorToX(offset + 1)
        : left + QFontMetricsF(layout.font()).horizontalAdvance(text.at(offset));
    return QRectF(left, line.y(), right - left, line.height());
}

int OffsetIn(const QTextLayout& layout, QPointF point)
{
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (point.y() >= line.y() && point.y() < line.y() + line.height())
            return line.xToCursor(point.x());
    }
    return -1;
}

TReadingModel::TReadingModel(QString text)
    : text(std::move(text))
{ }

void TReadingModel::LayOut(const QFont& newFont, qreal newWidth, qreal newPageHeight)
{
    font = newFont;
    width = newWidth;
    pageHeight = newPageHeight;
    layout.reset();
}

const QTextLayout& TReadingModel::Layout() const
{
    if (!layout)
        layout = LayOutText(text, font, width);
    return *layout;
}

TSpan TReadingModel::Selected() const
{
    return { std::min(anchor, caret), std::max(anchor, caret) };
}

TReadingChange TReadingModel::Select(int newAnchor, int newCaret)
{
    return Put(newAnchor, newCaret, false);
}

// A caret that moves to another line at the same offset moves too.
TReadingChange TReadingModel::Put(int newAnchor, int newCaret, bool endOfLine)
{
    const TSpan before = Selected();
    const int previousCaret = caret;
    // Only a caret at the end of a line can be on another line at the same offset.
    const bool lineMatters = caretEndsLine || endOfLine;
    const int previousLine = lineMatters ? CaretLine() : -1;
    anchor = std::clamp(newAnchor, 0, Length());
    caret = std::clamp(newCaret, 0, Length());
    caretEndsLine = endOfLine;
    const TSpan after = Selected();
    // Nothing selected is nothing selected, wherever the caret is.
    const bool selectionChanged = before != after && !(before.Empty() && after.Empty());
    const bool lineChanged = lineMatters && previousLine != CaretLine();
    return { selectionChanged, caret != previousCaret || lineChanged };
}

// The line an offset is on when it is not the end of a line that wraps with no space.
int TReadingModel::LineFollowing(int offset) const
{
    const QTextLine line = Layout().lineForTextPosition(offset);
    return line.isValid() ? line.lineNumber() : LineCount() - 1;
}

int TReadingModel::CaretLine() const
{
    const int line = LineFollowing(caret);
    // A new layout may have moved the break the caret kept to.
    if (caretEndsLine && line > 0 && Layout().lineAt(line).textStart() == caret)
        return line - 1;
    return line;
}

bool TReadingModel::CaretEndsLine() const
{
    const int line = CaretLine();
    return line + 1 < LineCount() && Layout().lineAt(line + 1).textStart() == caret;
}

TReadingChange TReadingModel::Move(TMove move, TMoveMode mode)
{
    const QTextLayout& lines = Layout();
    const QTextLine line = lines.lineAt(CaretLine());
    const TSpan selected = Selected();
    const bool collapse = mode == TMoveMode::MoveAnchor && !selected.Empty();
    int target = caret;
    // The line a move to the end of a line goes to.
    int endsOn = -1;
    switch (move) {
    case TMove::NextCharacter:
        target = collapse ? selected.End : lines.nextCursorPosition(caret);
        break;
    case TMove::PreviousCharacter:
        target = collapse ? selected.Start : lines.previousCursorPosition(caret);
        break;
    case TMove::NextWord:
        target = lines.nextCursorPosition(caret, QTextLayout::SkipWords);
        break;
    case TMove::PreviousWord:
        target = lines.previousCursorPosition(caret, QTextLayout::SkipWords);
        break;
    case TMove::NextLine:
    case TMove::PreviousLine:
    case TMove::NextPage:
    case TMove::PreviousPage: {
        const bool page = move == TMove::NextPage || move == TMove::PreviousPage;
        const bool down = move == TMove::NextLine || move == TMove::NextPage;
        const int by = page ? PageLines() : 1;
        const int next = line.lineNumber() + (down ? by : -by);
        if (!line.isValid() || next < 0 || next >= lines.lineCount())
            target = down ? Length() : 0;
        else {
            // At or past the end of the line moved to, the caret goes to that
            // end, which Qt leaves out where the line wraps with no space.
            const QTextLine to = lines.lineAt(next);
            const int end = CaretSpanOf(lines, to).End;
            const qreal x = line.cursorToX(caret);
            target = x >= to.cursorToX(end) ? end : std::min(end, to.xToCursor(x));
            endsOn = next;
        }
        break;
    }
    case TMove::StartOfLine:
        target = line.isValid() ? line.textStart() : caret;
        break;
    case TMove::EndOfLine:
        target = line.isValid() ? CaretSpanOf(lines, line).End : caret;
        endsOn = line.isValid() ? line.lineNumber() : -1;
        break;
    case TMove::StartOfText:
        target = 0;
        break;
    case TMove::EndOfText:
        target = Length();
        break;
    }
    // A selection collapsed onto the caret leaves the caret on its line.
    const bool endOfLine = (endsOn >= 0 && endsOn + 1 < lines.lineCount()
                               && target == lines.lineAt(endsOn + 1).textStart())
        || (collapse && target == caret && caretEndsLine);
    return Put(mode == TMoveMode::KeepAnchor ? anchor : target, target, endOfLine);
}

TReadingChange TReadingModel::SelectWord(int offset)
{
    // Past the last character is on the last word, as a click past the end is.
    offset = std::clamp(offset, 0, std::max(Length() - 1, 0));
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(offset);
    const int start = words.isAtBoundary() ? offset : static_cast<int>(words.toPreviousBoundary());
    words.setPosition(offset);
    const int end = static_cast<int>(words.toNextBoundary());
    return Select(start, end < 0 ? Length() : end);
}

QString TReadingModel::Copied() const
{
    const TSpan selected = Selected();
    return selected.Empty() ? text : text.mid(selected.Start, selected.End - selected.Start);
}

int TReadingModel::LineAt(int offset) const
{
    if (offset < 0 || offset > Length())
        return -1;
    return offset == caret ? CaretLine() : LineFollowing(offset);
}

TSpan TReadingModel::Line(int index) const
{
    if (index < 0 || index >= LineCount())
        return { -1, -1 };
    const QTextLine line = Layout().lineAt(index);
    return { line.textStart(), line.textStart() + line.textLength() };
}

QRectF TReadingModel::CharacterRect(int offset) const
{
    return CharacterRectIn(Layout(), offset);
}

int TReadingModel::OffsetAt(QPointF point) const
{
    return OffsetIn(Layout(), point);
}

int TReadingModel::PageLines() const
{
    const QTextLayout& lines = Layout();
    int fit = 0;
    qreal height = 0;
    while (fit < lines.lineCount() && height + lines.lineAt(fit).height() <= pageHeight)
        height += lines.lineAt(fit++).height();
    return std::max(fit, 1);
}

// Where the units start, in order; the end of the text is no unit's start,
// but for an empty line there.
std::vector<int> TReadingModel::Starts(TUnit unit) const
{
    std::vector<int> starts { 0 };
    switch (unit) {
    case TUnit::Character:
    case TUnit::Word:
    case TUnit::Sentence: {
        const auto type = unit == TUnit::Character ? QTextBoundaryFinder::Grapheme
            : unit == TUnit::Word                  ? QTextBoundaryFinder::Word
                                                   : QTextBoundaryFinder::Sentence;
        QTextBoundaryFinder boundaries(type, text);
        for (qsizetype at = boundaries.toNextBoundary(); at > 0 && at < Length();
             at = boundaries.toNextBoundary())
            // A word starts where letters or digits do, not at the space or
            // mark after one; every other boundary starts a unit.
            if (unit != TUnit::Word
                || boundaries.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                starts.push_back(static_cast<int>(at));
        break;
    }
    case TUnit::Line:
        for (int i = 1; i < LineCount(); ++i)
            starts.push_back(Layout().lineAt(i).textStart());
        break;
    case TUnit::Paragraph:
        for (int i = 0; i < Length(); ++i)
            if (text.at(i) == QLatin1Char('\n'))
                starts.push_back(i + 1);
        break;
    case TUnit::Text:
        break;
    }
    return starts;
}

TSpan TReadingModel::UnitFollowing(TUnit unit, int offset) const
{
    const std::vector<int> starts = Starts(unit);
    const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
    const int end = next == starts.end() ? Length() : *next;
    // A character is the one at the offset, and none at the end.
    if (unit == TUnit::Character)
        return { offset, offset == Length() ? offset : end };
    return { *std::prev(next), end };
}

TSpan TReadingModel::UnitAt(TUnit unit, int offset) const
{
    if (offset < 0 || offset > Length())
        offset = Length();
    if (offset == caret && CaretEndsLine()) {
        if (unit == TUnit::Character)
            return { caret, caret };
        if (unit == TUnit::Line)
            return Line(CaretLine());
    }
    return UnitFollowing(unit, offset);
}

TSpan TReadingModel::UnitBefore(TUnit unit, int offset) const
{
    const TSpan at = UnitAt(unit, offset);
    return at.Start == 0 ? TSpan {} : UnitFollowing(unit, at.Start - 1);
}

TSpan TReadingModel::UnitAfter(TUnit unit, int offset) const
{
    const TSpan at = UnitAt(unit, offset);
    return at.End >= Length() ? TSpan { Length(), Length() } : UnitFollowing(unit, at.End);
}
