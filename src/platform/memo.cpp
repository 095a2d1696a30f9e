#include "memo.h"

#include "palette.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>

namespace {

// The text sits this far in from the frame on every side, as in Qt's own text boxes.
constexpr int TextMargin = 4;

// Repaints of the text alone stay this far inside the frame, clear of the
// focus ring and of the focus frame that some styles draw over the edge of a
// line edit's contents.
constexpr int FocusFrameReach = 2;
static_assert(FocusRingWidth <= FocusFrameReach);

// Characters before the end of the text that a character appended may reshape.
constexpr int ReshapedCharacters = 2;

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
    { QKeySequence::MoveToNextPage, TMove::NextPage, TMoveMode::MoveAnchor },
    { QKeySequence::MoveToPreviousPage, TMove::PreviousPage, TMoveMode::MoveAnchor },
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
    { QKeySequence::SelectNextPage, TMove::NextPage, TMoveMode::KeepAnchor },
    { QKeySequence::SelectPreviousPage, TMove::PreviousPage, TMoveMode::KeepAnchor },
};

// Where the accessible text starts in the text shown: the first place from
// which all that is shown is the accessible text's start; the end when no
// character is.
int ReadingStartIn(const QString& shown, const QString& reading)
{
    for (qsizetype start = 0; start < shown.size(); ++start)
        if (reading.startsWith(QStringView(shown).mid(start)))
            return static_cast<int>(start);
    return static_cast<int>(shown.size());
}

} // namespace

TMemo::TMemo(TForm* owner, const TMemoDescription& description)
    : owner(owner)
    , motion(description.Motion)
    , reading(ToQString(description.AccessibleText))
    , blink(new QTimer(this))
    , lateBlink(new QTimer(this))
{
    // The frame a Qt text box has.
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    PlaceControl(this, owner, description.Bounds);
    Text joined;
    for (std::size_t i = 0; i < description.Lines.size(); ++i)
        joined += (i == 0 ? "" : "\n") + description.Lines[i];
    Relayout();
    SetText(joined);
    setAccessibleName(ToQString(description.AccessibleName));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    owner->AddTabStop(this, description.TabOrder);
    owner->FollowMotion(motion, this, [this] { MotionChanged(); });
    // The caret's blink is decoration whatever the text's motion is.
    owner->FollowMotion(TMotion::Decorative, this, [this] { RestartBlink(); });
    connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this,
        [this] { RestartBlink(); });
    blink->setObjectName("blink");
    connect(blink, &QTimer::timeout, this, [this] { Blink(); });
    lateBlink->setSingleShot(true);
    connect(lateBlink, &QTimer::timeout, this, [this] { repaint(CaretCell()); });
}

void TMemo::MotionChanged()
{
    if (owner->HoldsStill(motion) && !reading.Text().isEmpty())
        SetText(ToText(reading.Text()));
}

void TMemo::SetText(const Text& newText)
{
    QString shown = ToQString(newText);
    if (shown == text)
        return;
    const bool appended = !rows.empty() && shown.size() > text.size() && shown.startsWith(text);
    const std::size_t first = appended ? rows.size() - 1 : 0;
    // What the rows shown until now reach must be painted over too.
    const QRect before = ChangeClip(first);
    const int previousStart = readingStart;
    if (typed.isValid())
        typingInterval = static_cast<int>(typed.restart());
    else
        typed.start();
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
    readingStart = ReadingStartIn(text, reading.Text());
    QRegion region;
    // What comes before the accessible text, where the caret stands after, changes only so.
    if (!appended || readingStart != previousStart)
        region = CaretMoved();
    // Characters on show may have left the selection, or come into it.
    QRect clip = before | ChangeClip(first);
    if (readingStart != previousStart && !reading.Selected().Empty()) {
        changed = TextArea();
        clip |= ChangeClip(0);
    }
    // A blink that fell due since the last tick goes with this one.
    if (blinkDue)
        region += CaretCell();
    // Painted at once, what changed alone, in one paint: a repaint asked for
    // later would wake the event loop once more for each tick.
    repaint(region + (changed & clip));
}

void TMemo::Select(int anchor, int caret)
{
    Apply(reading.Select(anchor, caret));
}

void TMemo::Apply(TReadingChange change)
{
    if (change.Selection)
        update(Interior());
    if (change.Caret || change.Selection)
        RestartBlink();
    if (!QAccessible::isActive())
        return;
    const TSpan selected = reading.Selected();
    if (change.Selection) {
        QAccessibleTextSelectionEvent event(this, selected.Start, selected.End);
        event.setCursorPosition(reading.Caret());
        QAccessible::updateAccessibility(&event);
    }
    if (change.Caret) {
        QAccessibleTextCursorEvent event(this, reading.Caret());
        QAccessible::updateAccessibility(&event);
    }
}

void TMemo::Copy() const
{
    QGuiApplication::clipboard()->setText(reading.Copied());
}

// As other text boxes on X11 do, for a middle click to paste.
void TMemo::OfferSelection() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && !reading.Selected().Empty())
        clipboard->setText(reading.Copied(), QClipboard::Selection);
}

QPoint TMemo::ReadingOrigin() const
{
    return TextArea().topLeft() + QPoint(TextMargin, TextMargin);
}

QRect TMemo::TextArea() const
{
    return contentsRect();
}

QRect TMemo::Interior() const
{
    return TextArea().adjusted(
        FocusFrameReach, FocusFrameReach, -FocusFrameReach, -FocusFrameReach);
}

// What a change of the rows from the given one on may paint: no more than the
// frame leaves clear, so that the frame is not drawn again, unless those rows'
// lines reach past that, as where more lines than fit spill to the edge.
QRect TMemo::ChangeClip(std::size_t first) const
{
    const QRect inside = Interior();
    if (first >= rows.size())
        return inside;
    const Row& last = rows.back();
    const qreal top = ReadingOrigin().y() + rows[first].top;
    const qreal bottom = ReadingOrigin().y() + last.top + last.layout->lineAt(last.line).height();
    return top >= inside.top() && bottom <= inside.bottom() + 1 ? inside : TextArea();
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
    const std::shared_ptr<QTextLayout> layout
        = LayOutText(text.mid(start), font(), TextArea().width() - 2 * TextMargin);
    for (int i = 0; i < layout->lineCount(); ++i)
        rows.push_back({ layout, i, start, top + layout->lineAt(i).y() });
}

void TMemo::Relayout()
{
    whole.reset();
    overhang = Overhang(font());
    reading.LayOut(
        font(), TextArea().width() - 2 * TextMargin, TextArea().height() - 2 * TextMargin);
    rows.clear();
    LayOutFrom(0);
    update();
    caretCell = {};
}

const QTextLayout& TMemo::Whole() const
{
    const QStringView before = QStringView(text).left(readingStart);
    if (!whole || wholeBefore != before) {
        wholeBefore = before.toString();
        whole
            = LayOutText(wholeBefore + reading.Text(), font(), TextArea().width() - 2 * TextMargin);
    }
    return *whole;
}

QRect TMemo::CharacterRect(int offset) const
{
    if (offset < 0 || offset >= reading.Length())
        return {};
    return CharacterRectIn(Whole(), readingStart + offset).translated(ReadingOrigin()).toRect();
}

int TMemo::OffsetAt(QPoint point) const
{
    const int offset = OffsetIn(Whole(), point - ReadingOrigin());
    return offset < 0 ? -1 : std::clamp(offset - readingStart, 0, reading.Length());
}

// Where the caret stands on the box: at its offset in the text once typed in
// full, on the reading model's line where the caret ends that line.
QRectF TMemo::CaretRect() const
{
    const QTextLayout& lines = Whole();
    const int at = readingStart + reading.Caret();
    QTextLine line = lines.lineForTextPosition(at);
    if (!line.isValid())
        line = lines.lineAt(lines.lineCount() - 1);
    if (reading.CaretEndsLine() && line.lineNumber() > 0 && line.textStart() == at)
        line = lines.lineAt(line.lineNumber() - 1);
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    return QRectF(QPointF(ReadingOrigin()) + QPointF(line.cursorToX(at), line.y()),
        QSizeF(width, line.ascent() + line.descent()));
}

// The pixels the caret covers, kept clear of the frame.
QRect TMemo::CaretCell() const
{
    return CaretRect().toAlignedRect() & Interior();
}

// The caret may have moved with what the text shown starts with: where it
// was and where it is now need painting.
QRegion TMemo::CaretMoved() const
{
    const QRect cell = CaretCell();
    if (cell == caretCell || !hasFocus())
        return {};
    return QRegion(caretCell) + cell;
}

// The caret shows at once, and blinks on from there where it blinks.
void TMemo::RestartBlink()
{
    caretLit = true;
    blinkDue = false;
    lateBlink->stop();
    const int period = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && period > 0 && !owner->HoldsStill(TMotion::Decorative))
        blink->start(period / 2);
    else
        blink->stop();
    repaint(QRegion(caretCell) + CaretCell());
}

// The compositor pays as much for a frame of one cell as for any, so while
// the box types, a blink waits for the next tick's paint, at most one typing
// interval away, and shows in the same frame. Where no tick comes in time
// after all, it is painted on its own.
void TMemo::Blink()
{
    caretLit = !caretLit;
    if (blinkDue) {
        // Not shown yet, and back to what is on screen.
        blinkDue = false;
        lateBlink->stop();
        return;
    }
    const qint64 sinceTick = typed.isValid() ? typed.elapsed() : -1;
    const bool typing = typingInterval > 0 && typingInterval < blink->interval() && sinceTick >= 0
        && sinceTick < typingInterval;
    if (!typing) {
        repaint(CaretCell());
        return;
    }
    blinkDue = true;
    lateBlink->start(static_cast<int>(typingInterval - sinceTick) + typingInterval / 2);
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

// The pixel rows of a row's own line, where its selection is drawn.
QRect TMemo::LineBand(std::size_t row) const
{
    const qreal top = ReadingOrigin().y() + rows[row].top;
    const qreal bottom = top + rows[row].layout->lineAt(rows[row].line).height();
    const QRect area = TextArea();
    return QRect(QPoint(area.left(), static_cast<int>(std::floor(top))),
        QPoint(area.right(), static_cast<int>(std::ceil(bottom)) - 1));
}

// The characters of the text shown that are selected in the reading model.
TSpan TMemo::ShownSelection() const
{
    const TSpan selected = reading.Selected();
    const int typed = static_cast<int>(text.size()) - readingStart;
    if (selected.Empty() || selected.Start >= typed)
        return {};
    return { readingStart + selected.Start, readingStart + std::min(selected.End, typed) };
}

// The offset in the reading model of the character boundary nearest to a
// point of the box, or of the character under it, on the line across it or
// the nearest line; the shown characters before the accessible text's start
// count as its start.
int TMemo::ReadingOffsetAt(QPoint point, QTextLine::CursorPosition at) const
{
    if (rows.empty())
        return 0;
    const QPointF origin = ReadingOrigin();
    std::size_t index = 0;
    while (index + 1 < rows.size()
        && point.y()
            >= origin.y() + rows[index].top + rows[index].layout->lineAt(rows[index].line).height())
        ++index;
    const Row& row = rows[index];
    const int shown
        = row.offset + row.layout->lineAt(row.line).xToCursor(point.x() - origin.x(), at);
    const int typed = static_cast<int>(text.size()) - readingStart;
    return std::clamp(shown - readingStart, 0, std::max(typed, 0));
}

// With the focus, as a read-only line edit with the focus; otherwise as Qt's
// own text box.
void TMemo::DrawFrame(QPainter& painter)
{
    if (!hasFocus()) {
        drawFrame(&painter);
    } else {
        QStyleOptionFrame option;
        option.initFrom(this);
        option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    }
    DrawContrastFrame(painter, palette(), QPalette::Text, rect());
    // Within the reach that the text's repaints keep clear of.
    if (hasFocus())
        DrawFocusRing(painter, palette(), QPalette::Text, TextArea());
}

// Selected characters are drawn as Qt's own text box draws them: in the
// highlight colours, the active ones while the box has the focus.
void TMemo::DrawRow(QPainter& painter, std::size_t index, TSpan selected, const QRect& clip)
{
    const Row& row = rows[index];
    const QTextLine line = row.layout->lineAt(row.line);
    const QPointF at = QPointF(ReadingOrigin()) + QPointF(0, row.top - line.y());
    const int start = row.offset + line.textStart();
    const int end = start + line.textLength();
    if (selected.Empty() || selected.End <= start || selected.Start >= end) {
        line.draw(&painter, at);
        return;
    }
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextLayout::FormatRange range;
    range.start = std::max(selected.Start - row.offset, 0);
    range.length = selected.End - row.offset - range.start;
    range.format.setBackground(palette().brush(group, QPalette::Highlight));
    range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
    // The row's layout may hold lines past it, laid out again since in other rows.
    const QRect band = LineBand(index) & clip;
    painter.save();
    painter.setClipRect(band);
    row.layout->draw(&painter, at, { range }, band);
    painter.restore();
}

void TMemo::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = TextArea() & event->rect();
    painter.fillRect(area, palette().brush(QPalette::Base));
    // A typed character repaints a few pixels inside the frame, which the
    // style would draw at some cost for nothing.
    if (!Interior().contains(event->rect()))
        DrawFrame(painter);
    painter.setClipRect(area);
    painter.setPen(palette().color(QPalette::Text));
    const TSpan selected = ShownSelection();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (RowRect(i, i).intersects(event->rect()))
            DrawRow(painter, i, selected, area);
    if (!hasFocus())
        return;
    caretCell = CaretCell();
    if (blinkDue && (QRegion(caretCell) - event->region()).isEmpty()) {
        blinkDue = false;
        lateBlink->stop();
    }
    if (caretLit && caretCell.intersects(event->rect())) {
        const int at = readingStart + reading.Caret();
        const bool onSelection = at >= selected.Start && at < selected.End;
        painter.fillRect(
            CaretRect(), palette().color(onSelection ? QPalette::HighlightedText : QPalette::Text));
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

void TMemo::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    RestartBlink();
    update();
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    blink->stop();
    blinkDue = false;
    lateBlink->stop();
    update();
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        Select(0, reading.Length());
        OfferSelection();
        return;
    }
    for (const KeyMove& keyMove : KeyMoves) {
        if (event->matches(keyMove.key)) {
            Apply(reading.Move(keyMove.move, keyMove.mode));
            if (keyMove.mode == TMoveMode::KeepAnchor)
                OfferSelection();
            return;
        }
    }
    QFrame::keyPressEvent(event);
}

// A press puts the caret, or with Shift moves the selection's end, and a drag
// with the button held selects on from there.
void TMemo::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mousePressEvent(event);
    const int offset = ReadingOffsetAt(event->position().toPoint());
    Select(event->modifiers() & Qt::ShiftModifier ? reading.Anchor() : offset, offset);
    selecting = true;
}

void TMemo::mouseMoveEvent(QMouseEvent* event)
{
    if (!selecting || !(event->buttons() & Qt::LeftButton))
        return QFrame::mouseMoveEvent(event);
    Select(reading.Anchor(), ReadingOffsetAt(event->position().toPoint()));
}

void TMemo::mouseReleaseEvent(QMouseEvent* event)
{
    if (!selecting || event->button() != Qt::LeftButton)
        return QFrame::mouseReleaseEvent(event);
    selecting = false;
    OfferSelection();
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mouseDoubleClickEvent(event);
    Apply(reading.SelectWord(
        ReadingOffsetAt(event->position().toPoint(), QTextLine::CursorOnCharacter)));
    selecting = false;
    OfferSelection();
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
