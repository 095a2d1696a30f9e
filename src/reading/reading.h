#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <vector>

// Lays text out as a read-only text box shows it: in lines of the given width,
// wrapped at word boundaries, or anywhere in a word longer than a line, with
// each line break of the text starting a new line.
std::shared_ptr<QTextLayout> LayOutText(const QString& text, const QFont& font, qreal width);

// Where the character at the offset is drawn in a layout, from its origin; an
// empty rectangle outside its text.
QRectF CharacterRectIn(const QTextLayout& layout, int offset);
// The offset nearest to a point from a layout's origin on the line across it,
// or -1 when no line is across it.
int OffsetIn(const QTextLayout& layout, QPointF point);

// Where a caret or selection end moves to.
enum class TMove {
    NextCharacter,
    PreviousCharacter,
    NextWord,
    PreviousWord,
    NextLine,
    PreviousLine,
    StartOfLine,
    EndOfLine,
    StartOfText,
    EndOfText,
    // A page is as many whole lines as the page height holds, one at least.
    NextPage,
    PreviousPage,
};

// Whether a move takes the selection's anchor along with the caret, leaving
// nothing selected, or keeps it where it is, selecting what lies between.
enum class TMoveMode { MoveAnchor, KeepAnchor };

// A stretch of text, from its first character to just after its last.
struct TSpan {
    int Start = 0;
    int End = 0;

    bool Empty() const { return Start == End; }
    friend bool operator==(const TSpan&, const TSpan&) = default;
};

// The units assistive tools read a text in.
enum class TUnit { Character, Word, Sentence, Line, Paragraph, Text };

// What a change to the caret and the selection changed.
struct TReadingChange {
    bool Selection = false;
    bool Caret = false;
};

// A text as a reader of a read-only text box goes through it: laid out in the
// box's lines, with a caret and a selection that move over it. It knows no
// widget: the box that shows it and the assistive tools that read it work on
// it alike, so both see the same selection and caret.
class TReadingModel {
public:
    explicit TReadingModel(QString text = {});

    const QString& Text() const { return text; }
    int Length() const { return static_cast<int>(text.size()); }

    // The lines are as wide as given, in the given font, and a page as high;
    // until the first call, in the application's font, as wide as a paragraph
    // needs, a page of one line.
    void LayOut(const QFont& font, qreal width, qreal pageHeight = 0);
    // Laid out when first asked for after a change.
    const QTextLayout& Layout() const;

    int Caret() const { return caret; }
    int Anchor() const { return anchor; }
    // The line the caret is on. Where a line wraps with no space, its end is
    // the next line's start: a caret put there by End, or by Up or Down past
    // the end of the line, keeps to the line it came to, and any other caret
    // is on the next line.
    int CaretLine() const;
    // Whether the caret is at the end of its line where that is the next line's start.
    bool CaretEndsLine() const;
    // What lies between the anchor and the caret, in the text's order.
    TSpan Selected() const;
    // Puts the anchor and the caret, each kept within the text.
    TReadingChange Select(int anchor, int caret);
    // A move by a character with a selection and the anchor moved along goes
    // to the selection's edge in that direction, as in the desktop's text boxes.
    TReadingChange Move(TMove move, TMoveMode mode);
    // Selects the word, or the run of spaces or the mark, at the offset.
    TReadingChange SelectWord(int offset);
    // What a copy takes: the selected part, or the whole text when nothing is selected.
    QString Copied() const;

    int LineCount() const { return Layout().lineCount(); }
    // The line holding the offset, the end of the text belonging to the last
    // one, and the caret's offset to the caret's line; -1 outside the text.
    int LineAt(int offset) const;
    // The characters of a line, the space that wraps it included; an empty
    // span at -1 for no line.
    TSpan Line(int index) const;
    // Where the character at the offset is drawn, from the layout's origin;
    // an empty rectangle outside the text.
    QRectF CharacterRect(int offset) const;
    // The offset nearest to a point from the layout's origin on the line
    // across it, or -1 when no line is across it.
    int OffsetAt(QPointF point) const;

    // The unit holding an offset, as assistive tools read a text by the
    // starts of its units: from the start of the unit at or before the offset
    // to the next unit's start, a unit's trailing spaces and line break
    // included. Words and sentences are the text's own (the Unicode rules for
    // their boundaries), lines the layout's, paragraphs end at line breaks. A
    // character at the end of the text, or at a caret that ends its line, is
    // the empty span there; the caret's offset is on the caret's line. An
    // offset outside the text is read at its end.
    TSpan UnitAt(TUnit unit, int offset) const;
    // The unit before or after the one at the offset; an empty span at the
    // start or the end where there is none.
    TSpan UnitBefore(TUnit unit, int offset) const;
    TSpan UnitAfter(TUnit unit, int offset) const;

private:
    TReadingChange Put(int anchor, int caret, bool endOfLine);
    int LineFollowing(int offset) const;
    int PageLines() const;
    std::vector<int> Starts(TUnit unit) const;
    TSpan UnitFollowing(TUnit unit, int offset) const;

    QString text;
    QFont font;
    qreal width = 1e6;
    qreal pageHeight = 0;
    mutable std::shared_ptr<QTextLayout> layout;
    int caret = 0;
    int anchor = 0;
    // The caret was put at the end of its line, where that is the next line's start.
    bool caretEndsLine = false;
};
