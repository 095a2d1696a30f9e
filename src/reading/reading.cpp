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

TReadingModel::TReadingModel(QString text)
    : text(std::move(text))
{ }

void TReadingModel::LayOut(const QFont& newFont, qreal newWidth)
{
    font = newFont;
    width = newWidth;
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
    const TSpan before = Selected();
    const int previousCaret = caret;
    anchor = std::clamp(newAnchor, 0, Length());
    caret = std::clamp(newCaret, 0, Length());
    const TSpan after = Selected();
    // Nothing selected is nothing selected, wherever the caret is.
    const bool selectionChanged = before != after && !(before.Empty() && after.Empty());
    return { selectionChanged, caret != previousCaret };
}

TReadingChange TReadingModel::Move(TMove move, TMoveMode mode)
{
    const QTextLayout& lines = Layout();
    const QTextLine line = lines.lineForTextPosition(caret);
    int target = caret;
    switch (move) {
    case TMove::NextCharacter:
        target = lines.nextCursorPosition(caret);
        break;
    case TMove::PreviousCharacter:
        target = lines.previousCursorPosition(caret);
        break;
    case TMove::NextWord:
        target = lines.nextCursorPosition(caret, QTextLayout::SkipWords);
        break;
    case TMove::PreviousWord:
        target = lines.previousCursorPosition(caret, QTextLayout::SkipWords);
        break;
    case TMove::NextLine:
    case TMove::PreviousLine: {
        const int next = line.lineNumber() + (move == TMove::NextLine ? 1 : -1);
        if (!line.isValid() || next < 0 || next >= lines.lineCount())
            target = move == TMove::NextLine ? Length() : 0;
        else
            target = std::min(CaretSpanOf(lines, lines.lineAt(next)).End,
                lines.lineAt(next).xToCursor(line.cursorToX(caret)));
        break;
    }
    case TMove::StartOfLine:
        target = line.isValid() ? line.textStart() : caret;
        break;
    case TMove::EndOfLine:
        target = line.isValid() ? CaretSpanOf(lines, line).End : caret;
        break;
    case TMove::StartOfText:
        target = 0;
        break;
    case TMove::EndOfText:
        target = Length();
        break;
    }
    return Select(mode == TMoveMode::KeepAnchor ? anchor : target, target);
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
    const QTextLine line = Layout().lineForTextPosition(offset);
    return line.isValid() ? line.lineNumber() : LineCount() - 1;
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
    const QTextLine line = Layout().lineForTextPosition(offset);
    if (offset < 0 || offset >= Length() || !line.isValid())
        return {};
    const qreal left = line.cursorToX(offset);
    // The space that wraps a line lies past its last cursor position.
    const qreal right = offset + 1 <= line.textStart() + line.textLength()
        ? line.cursorToX(offset + 1)
        : left + QFontMetricsF(font).horizontalAdvance(text.at(offset));
    return QRectF(left, line.y(), right - left, line.height());
}

int TReadingModel::OffsetAt(QPointF point) const
{
    for (int i = 0; i < LineCount(); ++i) {
        const QTextLine line = Layout().lineAt(i);
        if (point.y() >= line.y() && point.y() < line.y() + line.height())
            return line.xToCursor(point.x());
    }
    return -1;
}
