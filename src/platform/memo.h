#pragma once

#include "forms.h"

#include <QFrame>
#include <QTextLayout>
#include <memory>
#include <vector>

struct TMemoDescription {
    TBounds Bounds;
    std::vector<Text> Lines;
    int TabOrder = 0;
    Text AccessibleName; // what assistive tools call the box
    // What assistive tools read in the box, whatever it shows meanwhile.
    Text AccessibleText;
};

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
};

// Whether a move takes the selection's anchor along with the caret, leaving
// nothing selected, or keeps it where it is, selecting what lies between.
enum class TMoveMode { MoveAnchor, KeepAnchor };

// A read-only multi-line text box without scroll bars, which wraps long lines
// at word boundaries. Its text is its lines joined by line breaks; a marquee
// types it a character at a time, and each appended character costs the
// layout of the last line and the repaint of the part that changed.
//
// What assistive tools read is the accessible text instead: the whole message,
// the same at every read, laid out as the box would show it, with a caret and
// a selection that the keys and the tools move. Typing sends them nothing.
// Copying (Ctrl+C, or Copy in the context menu) copies the selected part of
// the accessible text, or all of it when nothing is selected.
class TMemo : public QFrame {
public:
    TMemo(TForm* owner, const TMemoDescription& description);

    Text GetText() const { return ToText(text); }
    void SetText(const Text& text);

    const QString& AccessibleText() const { return accessibleText; }
    int Caret() const { return caret; }
    int Anchor() const { return anchor; }
    // Puts the selection's anchor and the caret in the accessible text;
    // assistive tools hear of it.
    void Select(int anchor, int caret);
    void Move(TMove move, TMoveMode mode);
    void Copy() const;
    // The accessible text as the box would show it, and where it shows on the screen.
    const QTextLayout& ReadingLayout() const;
    QPoint ReadingOrigin() const;

    TNotifyEvent OnChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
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
    std::shared_ptr<QTextLayout> LayOut(const QString& text) const;
    void LayOutFrom(std::size_t row);
    void Relayout();
    QRect RowRect(std::size_t first, std::size_t last) const;

    QString text;
    std::vector<Row> rows;
    QString accessibleText;
    mutable std::shared_ptr<QTextLayout> reading;
    int caret = 0;
    int anchor = 0;
    int overhang = 0; // the pixels a glyph may reach beyond its advance
};
