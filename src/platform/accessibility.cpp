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

    // Every unit is the reading model's: lines are the lines the box shows
    // the text in, the others the text's own. Qt's bridge asks for a word, a
    // sentence or a line alike whether the tool asked by their starts or by
    // their ends (Qt 6.4's AT-SPI adaptor): each is answered by its starts, as
    // screen readers ask for them.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const override
    {
        return Answer(Reading().UnitAt(UnitOf(boundary), offset), startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const override
    {
        return Answer(Reading().UnitBefore(UnitOf(boundary), offset), startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const override
    {
        return Answer(Reading().UnitAfter(UnitOf(boundary), offset), startOffset, endOffset);
    }

    // Where the box draws the characters, typed or not yet.
    QRect characterRect(int offset) const override
    {
        const QRect local = Memo()->CharacterRect(offset);
        return local.isEmpty() ? QRect()
                               : QRect(Memo()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return Memo()->OffsetAt(Memo()->mapFromGlobal(point));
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

    static TUnit UnitOf(QAccessible::TextBoundaryType boundary)
    {
        switch (boundary) {
        case QAccessible::CharBoundary:
            return TUnit::Character;
        case QAccessible::WordBoundary:
            return TUnit::Word;
        case QAccessible::SentenceBoundary:
            return TUnit::Sentence;
        case QAccessible::LineBoundary:
            return TUnit::Line;
        case QAccessible::ParagraphBoundary:
            return TUnit::Paragraph;
        case QAccessible::NoBoundary:
            break;
        }
        return TUnit::Text;
    }

    QString Answer(TSpan span, int* startOffset, int* endOffset) const
    {
        *startOffset = span.Start;
        *endOffset = span.End;
        return text(span.Start, span.End);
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
