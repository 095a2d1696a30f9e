#pragma once

#include "forms.h"
#include "reading.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QTextLayout>
#include <QTimer>
#include <memory>
#include <vector>

struct TMemoDescription {
    TBounds Bounds;
    std::vector<Text> Lines;
    int TabOrder = 0;
    Text AccessibleName; // what assistive tools call the box
    // What assistive tools read in the box, whatever it shows meanwhile.
    Text AccessibleText;
    // A decorative box shows its accessible text whole while the desktop asks
    // for reduced motion; what it shows once motion is back is its owner's.
    TMotion Motion = TMotion::Essential;
};

// A read-only multi-line text box without scroll bars, which wraps long lines
// at word boundaries. Its text is its lines joined by line breaks; a marquee
// types it a character at a time, and each appended character costs the
// layout of the last line and the repaint of the part that changed.
//
// What assistive tools read, and what the keys and the mouse select in, is
// its reading model instead: the whole message given as the accessible text,
// the same at every read, laid out as the box would show it. Typing sends the
// tools nothing and leaves the selection be. Where the text shown ends in the
// start of the accessible text, after whatever it showed before (a space, for
// a marquee), the selected characters that are on show are drawn in the
// style's highlight colours. Copying (Ctrl+C, or Copy in the context menu)
// copies the selected part of the accessible text, or all of it when nothing
// is selected; a selection made with the mouse or the keys is offered as the
// desktop's primary selection too.
//
// With the focus, the box is framed as the style frames a focused line edit,
// and a ring in its text colour shows inside the frame. Where its palette
// gives frames the text colour, as under high contrast, the frame is drawn in
// it too. It shows the reading model's caret then, as Qt's own text boxes
// draw theirs: the style's text cursor width, as tall as the line, where the
// character at the caret stands once typed, so the typing never moves it; in
// the text colour (the selected text's on a selection), which reads against
// the box's ground as well as its text does. It blinks at the desktop's
// cursor flash time, and holds still where that is none or the desktop asks
// for reduced motion. A blink repaints the caret's cell alone, with the
// typing's next paint while the box types, and the typing goes on without
// resetting it; a move of the caret shows it at once.
class TMemo : public QFrame {
public:
    TMemo(TForm* owner, const TMemoDescription& description);

    Text GetText() const { return ToText(text); }
    void SetText(const Text& text);

    const TReadingModel& Reading() const { return reading; }
    // Where the reading model's layout starts on the box.
    QPoint ReadingOrigin() const;
    // Puts the selection's anchor and the caret in the reading model;
    // assistive tools hear of it.
    void Select(int anchor, int caret);
    void Copy() const;
    // Where a character of the accessible text is drawn on the box, typed or
    // not yet, and the offset drawn nearest to a point of the box; an empty
    // rectangle outside the text, and -1 off its lines.
    QRect CharacterRect(int offset) const;
    int OffsetAt(QPoint point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // One line of the box as shown: a line of a layout kept for it, which may
    // hold the lines after it too.
    struct Row {
        std::shared_ptr<QTextLayout> layout;
        int line = 0;
        int offset = 0; // where the layout's text starts in the memo's
        qreal top = 0;
    };

    QRect TextArea() const;
    QRect Interior() const;
    void LayOutFrom(std::size_t row);
    void Relayout();
    QRect RowRect(std::size_t first, std::size_t last) const;
    QRect ChangeClip(std::size_t first) const;
    QRect LineBand(std::size_t row) const;
    void DrawFrame(QPainter& painter);
    void DrawRow(QPainter& painter, std::size_t row, TSpan selected, const QRect& clip);
    TSpan ShownSelection() const;
    int ReadingOffsetAt(
        QPoint point, QTextLine::CursorPosition at = QTextLine::CursorBetweenCharacters) const;
    void Apply(TReadingChange change);
    void OfferSelection() const;
    void MotionChanged();
    const QTextLayout& Whole() const;
    QRectF CaretRect() const;
    QRect CaretCell() const;
    QRegion CaretMoved() const;
    void RestartBlink();
    void Blink();

    TForm* owner;
    TMotion motion;
    QString text;
    std::vector<Row> rows;
    TReadingModel reading;
    // Where the accessible text starts in the text shown: the characters from
    // here on are its first ones.
    int readingStart = 0;
    int overhang = 0; // the pixels a glyph may reach beyond its advance
    // The text shown once typed in full, what it shows before the accessible
    // text and then all of that: where its characters and the caret stand;
    // made anew when what comes before changes.
    mutable std::shared_ptr<QTextLayout> whole;
    mutable QString wholeBefore;
    QRect caretCell; // where the caret was last drawn
    QTimer* blink;
    bool caretLit = true; // in the blink's phase that shows it
    // A blink not painted yet, which waits for the typing's next paint, and
    // paints it on its own should that not come in time.
    bool blinkDue = false;
    QTimer* lateBlink;
    QElapsedTimer typed; // since the text last changed
    int typingInterval = 0; // between its last two changes, in milliseconds
    bool selecting = false; // a mouse button pressed in the box is held
};
