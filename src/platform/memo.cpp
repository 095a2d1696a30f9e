#include "memo.h"

#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// The text sits this far in from the frame on every side, as in Qt's own text boxes.
constexpr int TextMargin = 4;

// Characters before the end of the text that a character appended may reshape.
constexpr int ReshapedCharacters = 2;

// A line break is laid out as a forced break within the one paragraph, which
// keeps the text's offsets as they are.
QString WithLineSeparators(QString text)
{
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

// The pixels a glyph may reach beyond its advance, antialiasing included.
int Overhang(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal bearing = std::max(-metrics.minLeftBearing(), -metrics.minRightBearing());
    return static_cast<int>(std::ceil(std::max<qreal>(0, bearing))) + 2;
}

struct KeyMove {
    QKeySequence::StandardKey key;
    TMove move;
    TMoveMode mode;
};

constexpr KeyMove KeyMoves[] = {
    { QKeySequence::MoveToNextChar, TMove::NextCharacter, TMoveMode::MoveAnchor },
    { QKeySequence::MoveToPreviousChar, TMove::PreviousCharacter, TMoveMode::MoveAnchor },
    { QKeySequence::MoveToNextWord, TMove::NextWord, TMoveMode::MoveAnchor },
    { QKeySequence::MoveToPreviousWord, TMove::PreviousWord, TMoveMode::MoveAnchor },
    { QKeySequence::MoveToNextLine, TMove::NextLine, TMoveMode::MoveAnchor },
    { QKeySequence::MoveToPreviousLine, TMove::PreviousLine, TMoveMode::MoveAnchor },
    { QKeySequence::MoveToStartOfLine, TMove::StartOfLine, TMoveMode::MoveAnchor },
    { QKeySequence::MoveToEndOfLine, TMove::EndOfLine, TMoveMode::MoveAnchor },
    { QKeySequence::MoveToStartOfDocument, TMove::StartOfText, TMoveMode::MoveAnchor },
    { QKeySequence::MoveToEndOfDocument, TMove::EndOfText, TMoveMode::MoveAnchor },
    { QKeySequence::SelectNextChar, TMove::NextCharacter, TMoveMode::KeepAnchor },
    { QKeySequence::SelectPreviousChar, TMove::PreviousCharacter, TMoveMode::KeepAnchor },
    { QKeySequence::SelectNextWord, TMove::NextWord, TMoveMode::KeepAnchor },
    { QKeySequence::SelectPreviousWord, TMove::PreviousWord, TMoveMode::KeepAnchor },
    { QKeySequence::SelectNextLine, TMove::NextLine, TMoveMode::KeepAnchor },
    { QKeySequence::SelectPreviousLine, TMove::PreviousLine, TMoveMode::KeepAnchor },
    { QKeySequence::SelectStartOfLine, TMove::StartOfLine, TMoveMode::KeepAnchor },
    { QKeySequence::SelectEndOfLine, TMove::EndOfLine, TMoveMode::KeepAnchor },
    { QKeySequence::SelectStartOfDocument, TMove::StartOfText, TMoveMode::KeepAnchor },
    { QKeySequence::SelectEndOfDocument, TMove::EndOfText, TMoveMode::KeepAnchor },
};

// Where the line of a layout starts and ends in its text; a line that ends in
// a space which wraps it ends before that space, so that its end stays on it.
struct LineSpan {
    int start;
    int end;
};

LineSpan SpanOf(const QTextLayout& layout, const QTextLine& line)
{
    int end = line.textStart() + line.textLength();
    const bool wrapped = line.lineNumber() + 1 < layout.lineCount();
    if (wrapped && end > line.textStart() && layout.text().at(end - 1).isSpace())
        --end;
    return { line.textStart(), end };
}

// What assistive tools read in a memo: its accessible text, laid out as the
// memo would show it, with the memo's caret and selection.
class AccessibleMemo : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AccessibleMemo(TMemo* memo)
        : QAccessibleWidget(memo, QAccessible::EditableText)
    { }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || selectionCount() == 0)
            return;
        *startOffset = std::min(Memo()->Anchor(), Memo()->Caret());
        *endOffset = std::max(Memo()->Anchor(), Memo()->Caret());
    }
    int selectionCount() const override { return Memo()->Anchor() != Memo()->Caret() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        Memo()->Select(startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            Memo()->Select(Memo()->Caret(), Memo()->Caret());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            Memo()->Select(startOffset, endOffset);
    }

    int cursorPosition() const override { return Memo()->Caret(); }
    void setCursorPosition(int position) override { Memo()->Select(position, position); }

    QString text(int startOffset, int endOffset) const override
    {
        const QString& text = Memo()->AccessibleText();
        if (endOffset < 0 || endOffset > text.size())
            endOffset = static_cast<int>(text.size());
        startOffset = std::clamp(startOffset, 0, endOffset);
        return text.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override
    {
        return static_cast<int>(Memo()->AccessibleText().size());
    }

    // Lines are the lines the box shows the text in; other units are the text's own.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
        return LineText(LineAt(offset), startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textBeforeOffset(
                offset, boundary, startOffset, endOffset);
        const int line = LineAt(offset);
        return LineText(line < 0 ? -1 : line - 1, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAfterOffset(
                offset, boundary, startOffset, endOffset);
        const int line = LineAt(offset);
        return LineText(line < 0 ? -1 : line + 1, startOffset, endOffset);
    }

    QRect characterRect(int offset) const override
    {
        const QTextLayout& layout = Memo()->ReadingLayout();
        const QTextLine line = layout.lineForTextPosition(offset);
        if (offset < 0 || offset >= characterCount() || !line.isValid())
            return {};
        const qreal left = line.cursorToX(offset);
        const qreal right = offset + 1 <= line.textStart() + line.textLength()
            ? line.cursorToX(offset + 1)
            : left + QFontMetricsF(Memo()->font()).horizontalAdvance(layout.text().at(offset));
        const QRectF local = QRectF(left, line.y(), right - left, line.height())
                                 .translated(Memo()->ReadingOrigin());
        return QRect(Memo()->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QTextLayout& layout = Memo()->ReadingLayout();
        const QPointF local = Memo()->mapFromGlobal(point) - Memo()->ReadingOrigin();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (local.y() >= line.y() && local.y() < line.y() + line.height())
                return line.xToCursor(local.x());
        }
        return -1;
    }

    // The whole text shows in the box's layout; there is nothing to scroll.
    void scrollToSubstring(int, int) override { }

    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        const bool inside = offset >= 0 && offset <= characterCount();
        *startOffset = inside ? 0 : -1;
        *endOffset = inside ? characterCount() : -1;
        return {};
    }

private:
    TMemo* Memo() const { return static_cast<TMemo*>(widget()); }

    // The line holding the offset, the end of the text belonging to the last one.
    int LineAt(int offset) const
    {
        if (offset < 0 || offset > characterCount())
            return -1;
        const QTextLine line = Memo()->ReadingLayout().lineForTextPosition(offset);
        return line.isValid() ? line.lineNumber() : Memo()->ReadingLayout().lineCount() - 1;
    }

    QString LineText(int index, int* startOffset, int* endOffset) const
    {
        const QTextLayout& layout = Memo()->ReadingLayout();
        *startOffset = *endOffset = -1;
        if (index < 0 || index >= layout.lineCount())
            return {};
        const QTextLine line = layout.lineAt(index);
        *startOffset = line.textStart();
        *endOffset = line.textStart() + line.textLength();
        return text(*startOffset, *endOffset);
    }
};

QAccessibleInterface* AccessibleMemoFactory(const QString&, QObject* object)
{
    if (auto* memo = dynamic_cast<TMemo*>(object))
        return new AccessibleMemo(memo);
    return nullptr;
}

} // namespace

TMemo::TMemo(TForm* owner, const TMemoDescription& description)
    : accessibleText(ToQString(description.AccessibleText))
{
    // Qt asks the factory installed last first; the application installs one for
    // Qt's own widgets, which would answer for the frame or widget this is.
    QAccessible::removeFactory(AccessibleMemoFactory);
    QAccessible::installFactory(AccessibleMemoFactory);

    // The frame a Qt text box has.
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    PlaceControl(this, owner, description.Bounds);
    overhang = Overhang(font());
    Text joined;
    for (std::size_t i = 0; i < description.Lines.size(); ++i)
        joined += (i == 0 ? "" : "\n") + description.Lines[i];
    SetText(joined);
    setAccessibleName(ToQString(description.AccessibleName));
    setFocusPolicy(Qt::StrongFocus);
    owner->AddTabStop(this, description.TabOrder);
}

void TMemo::SetText(const Text& newText)
{
    QString shown = ToQString(newText);
    if (shown == text)
        return;
    const bool appended = !rows.empty() && shown.size() > text.size() && shown.startsWith(text);
    const std::size_t first = appended ? rows.size() - 1 : 0;
    QRect changed = TextArea();
    if (appended) {
        // Only the last line can change: whatever fitted on the lines before it still does.
        const Row& last = rows.back();
        const QTextLine line = last.layout->lineAt(last.line);
        const int reshaped = std::max(
            static_cast<int>(text.size()) - ReshapedCharacters - last.offset, line.textStart());
        const int left = static_cast<int>(std::floor(line.cursorToX(reshaped))) - overhang;
        text = std::move(shown);
        LayOutFrom(first);
        if (rows.size() == first + 1) {
            const QTextLine grown = rows.back().layout->lineAt(rows.back().line);
            const int right = static_cast<int>(std::ceil(grown.naturalTextWidth())) + overhang;
            const QRect row = RowRect(first, first);
            changed = QRect(
                QPoint(row.left() + left, row.top()), QPoint(row.left() + right, row.bottom()));
        } else {
            changed = RowRect(first, rows.size() - 1);
        }
    } else {
        text = std::move(shown);
        LayOutFrom(0);
    }
    update(changed & TextArea());
    if (OnChange)
        OnChange();
}

void TMemo::Select(int newAnchor, int newCaret)
{
    const int length = static_cast<int>(accessibleText.size());
    newAnchor = std::clamp(newAnchor, 0, length);
    newCaret = std::clamp(newCaret, 0, length);
    if (newAnchor == anchor && newCaret == caret)
        return;
    const auto selected = [](int from, int to) {
        return from == to ? std::pair(0, 0) : std::pair(std::min(from, to), std::max(from, to));
    };
    const bool selectionChanged = selected(anchor, caret) != selected(newAnchor, newCaret);
    const bool caretMoved = newCaret != caret;
    anchor = newAnchor;
    caret = newCaret;
    if (!QAccessible::isActive())
        return;
    if (selectionChanged) {
        QAccessibleTextSelectionEvent event(this, std::min(anchor, caret), std::max(anchor, caret));
        event.setCursorPosition(caret);
        QAccessible::updateAccessibility(&event);
    }
    if (caretMoved) {
        QAccessibleTextCursorEvent event(this, caret);
        QAccessible::updateAccessibility(&event);
    }
}

void TMemo::Move(TMove move, TMoveMode mode)
{
    const QTextLayout& layout = ReadingLayout();
    const int length = static_cast<int>(accessibleText.size());
    const QTextLine line = layout.lineForTextPosition(caret);
    int target = caret;
    switch (move) {
    case TMove::NextCharacter:
        target = layout.nextCursorPosition(caret);
        break;
    case TMove::PreviousCharacter:
        target = layout.previousCursorPosition(caret);
        break;
    case TMove::NextWord:
        target = layout.nextCursorPosition(caret, QTextLayout::SkipWords);
        break;
    case TMove::PreviousWord:
        target = layout.previousCursorPosition(caret, QTextLayout::SkipWords);
        break;
    case TMove::NextLine:
    case TMove::PreviousLine: {
        const int next = line.lineNumber() + (move == TMove::NextLine ? 1 : -1);
        if (!line.isValid() || next < 0 || next >= layout.lineCount())
            target = move == TMove::NextLine ? length : 0;
        else
            target = std::min(SpanOf(layout, layout.lineAt(next)).end,
                layout.lineAt(next).xToCursor(line.cursorToX(caret)));
        break;
    }
    case TMove::StartOfLine:
        target = line.isValid() ? line.textStart() : caret;
        break;
    case TMove::EndOfLine:
        target = line.isValid() ? SpanOf(layout, line).end : caret;
        break;
    case TMove::StartOfText:
        target = 0;
        break;
    case TMove::EndOfText:
        target = length;
        break;
    }
    Select(mode == TMoveMode::KeepAnchor ? anchor : target, target);
}

void TMemo::Copy() const
{
    const auto [start, end] = std::minmax(anchor, caret);
    QGuiApplication::clipboard()->setText(
        start == end ? accessibleText : accessibleText.mid(start, end - start));
}

const QTextLayout& TMemo::ReadingLayout() const
{
    if (!reading)
        reading = LayOut(WithLineSeparators(accessibleText));
    return *reading;
}

QPoint TMemo::ReadingOrigin() const
{
    return TextArea().topLeft() + QPoint(TextMargin, TextMargin);
}

QRect TMemo::TextArea() const
{
    return contentsRect();
}

std::shared_ptr<QTextLayout> TMemo::LayOut(const QString& shown) const
{
    auto layout = std::make_shared<QTextLayout>(shown, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // The glyphs are kept for the repaints to come.
    layout->setCacheEnabled(true);
    const qreal width = TextArea().width() - 2 * TextMargin;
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

// Lays the text out again from the start of the given row on; the rows before
// it keep their layouts.
void TMemo::LayOutFrom(std::size_t first)
{
    int start = 0;
    qreal top = 0;
    if (first < rows.size()) {
        const Row& row = rows[first];
        start = row.offset + row.layout->lineAt(row.line).textStart();
        top = row.top;
    }
    rows.resize(std::min(first, rows.size()));
    const std::shared_ptr<QTextLayout> layout = LayOut(WithLineSeparators(text.mid(start)));
    for (int i = 0; i < layout->lineCount(); ++i)
        rows.push_back({ layout, i, start, top + layout->lineAt(i).y() });
}

void TMemo::Relayout()
{
    overhang = Overhang(font());
    reading.reset();
    rows.clear();
    LayOutFrom(0);
    update();
}

QRect TMemo::RowRect(std::size_t first, std::size_t last) const
{
    const QPoint origin = ReadingOrigin();
    const qreal top = rows[first].top;
    const qreal bottom = rows[last].top + rows[last].layout->lineAt(rows[last].line).height();
    return QRect(
        QPoint(origin.x() - overhang, origin.y() + static_cast<int>(std::floor(top)) - overhang),
        QPoint(TextArea().right(), origin.y() + static_cast<int>(std::ceil(bottom)) + overhang));
}

void TMemo::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = TextArea();
    // A typed character repaints a few pixels inside the frame, which the
    // style would draw at some cost for nothing.
    if (!area.contains(event->rect()))
        drawFrame(&painter);
    painter.fillRect(area & event->rect(), palette().brush(QPalette::Base));
    painter.setClipRect(area & event->rect());
    painter.setPen(palette().color(QPalette::Text));
    const QPointF origin = ReadingOrigin();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!RowRect(i, i).intersects(event->rect()))
            continue;
        const QTextLine line = rows[i].layout->lineAt(rows[i].line);
        line.draw(&painter, origin + QPointF(0, rows[i].top - line.y()));
    }
}

void TMemo::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    Relayout();
}

void TMemo::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        Relayout();
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        Select(0, static_cast<int>(accessibleText.size()));
        return;
    }
    for (const KeyMove& keyMove : KeyMoves) {
        if (event->matches(keyMove.key)) {
            Move(keyMove.move, keyMove.mode);
            return;
        }
    }
    QFrame::keyPressEvent(event);
}

void TMemo::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("&Copy"));
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, [this] { Copy(); });
    menu->popup(event->globalPos());
}
