#include "accessibility.h"

#include "image.h"
#include "memo.h"

#include <QAccessibleWidget>
#include <algorithm>

namespace {

// What assistive tools read in a memo: the whole text of its reading model,
// in the lines the memo would show it in, with the model's caret and
// selection.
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
        *startOffset = Reading().Selected().Start;
        *endOffset = Reading().Selected().End;
    }
    int selectionCount() const override { return Reading().Selected().Empty() ? 0 : 1; }
    void addSelection(int startOffset, int endOffset) override
    {
        Memo()->Select(startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            Memo()->Select(Reading().Caret(), Reading().Caret());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            Memo()->Select(startOffset, endOffset);
    }

    int cursorPosition() const override { return Reading().Caret(); }
    void setCursorPosition(int position) override { Memo()->Select(position, position); }

    QString text(int startOffset, int endOffset) const override
    {
        const QString& text = Reading().Text();
        if (endOffset < 0 || endOffset > text.size())
            endOffset = static_cast<int>(text.size());
        startOffset = std::clamp(startOffset, 0, endOffset);
        return text.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return Reading().Length(); }

    // Lines are the lines the box shows the text in; other units are the text's own.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
        return LineText(Reading().LineAt(offset), startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textBeforeOffset(
                offset, boundary, startOffset, endOffset);
        const int line = Reading().LineAt(offset);
        return LineText(line < 0 ? -1 : line - 1, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAfterOffset(
                offset, boundary, startOffset, endOffset);
        const int line = Reading().LineAt(offset);
        return LineText(line < 0 ? -1 : line + 1, startOffset, endOffset);
    }

    QRect characterRect(int offset) const override
    {
        const QRectF local = Reading().CharacterRect(offset);
        if (local.isEmpty())
            return {};
        const QPointF topLeft = local.topLeft() + Memo()->ReadingOrigin();
        return QRect(Memo()->mapToGlobal(topLeft.toPoint()), local.size().toSize());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return Reading().OffsetAt(Memo()->mapFromGlobal(point) - Memo()->ReadingOrigin());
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
    const TReadingModel& Reading() const { return Memo()->Reading(); }

    QString LineText(int index, int* startOffset, int* endOffset) const
    {
        const TSpan line = Reading().Line(index);
        *startOffset = line.Start;
        *endOffset = line.End;
        return line.Start < 0 ? QString() : text(line.Start, line.End);
    }
};

// What assistive tools know of an image: a picture with a name, described by
// what it shows, which its name says after it too, as a screen reader's review
// of a window reads names alone. Both are made when a tool asks for them; a
// new picture tells the tools nothing, as it comes ten times a second, so that
// a screen reader stays silent while the pictures change.
class AccessibleImage : public QAccessibleWidget, public QAccessibleImageInterface {
public:
    explicit AccessibleImage(TImage* image)
        : QAccessibleWidget(image, QAccessible::Graphic)
    { }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ImageInterface)
            return static_cast<QAccessibleImageInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        const QString shown = Image()->Picture()->Description();
        if (kind == QAccessible::Description)
            return shown;
        const QString said = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && !shown.isEmpty())
            return said.isEmpty() ? shown : said + ", " + shown;
        return said;
    }

    QString imageDescription() const override { return Image()->Picture()->Description(); }
    QSize imageSize() const override { return widget()->size(); }
    QPoint imagePosition() const override { return widget()->mapToGlobal(QPoint(0, 0)); }

private:
    TImage* Image() const { return static_cast<TImage*>(widget()); }
};

QAccessibleInterface* AccessibleControlFactory(const QString&, QObject* object)
{
    if (auto* memo = dynamic_cast<TMemo*>(object))
        return new AccessibleMemo(memo);
    if (auto* image = dynamic_cast<TImage*>(object))
        return new AccessibleImage(image);
    return nullptr;
}

} // namespace

// Qt asks the factory installed last first; the application installs one for
// Qt's own widgets, which would answer for the frame or widget each control is.
void InstallAccessibleInterfaces()
{
    QAccessible::removeFactory(AccessibleControlFactory);
    QAccessible::installFactory(AccessibleControlFactory);
}
