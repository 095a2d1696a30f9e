#include "reading.h"

#include <QFontMetricsF>
#include <QTest>

namespace {

const QString Credits = "This marquee was created by Quellmar. Email hello@quill.example";
const QString Lines = "one two three\nfour five\nsix";

// A model of the text laid out in lines of the given width.
TReadingModel LaidOut(const QString& text, qreal width = 1000)
{
    TReadingModel model(text);
    model.LayOut(QFont(), width);
    return model;
}

QString Selected(const TReadingModel& model)
{
    const TSpan selected = model.Selected();
    return model.Text().mid(selected.Start, selected.End - selected.Start);
}

} // namespace

Q_DECLARE_METATYPE(TSpan)

// The model alone, as the memo and the assistive tools use it, with no widget.
class TestReading : public QObject {
    Q_OBJECT

private slots:
    void selectKeepsWithinTheTextAndTellsWhatChanged_data();
    void selectKeepsWithinTheTextAndTellsWhatChanged();
    void movesOverLinesAndWords_data();
    void movesOverLinesAndWords();
    void aCaretKeepsToTheLineAtABreakWithNoSpace_data();
    void aCaretKeepsToTheLineAtABreakWithNoSpace();
    void theLineOfACaretAtABreak();
    void selectWordTakesTheWordAtTheOffset_data();
    void selectWordTakesTheWordAtTheOffset();
    void copyTakesTheSelectionOrAll();
    void linesAreTheLayoutsLines();
};

// Each row puts the selection from a start of 2..5 (caret at 5).
void TestReading::selectKeepsWithinTheTextAndTellsWhatChanged_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    QTest::addColumn<TSpan>("selected");
    QTest::addColumn<bool>("selectionChanged");
    QTest::addColumn<bool>("caretMoved");
    QTest::newRow("the same") << 2 << 5 << TSpan { 2, 5 } << false << false;
    QTest::newRow("turned round") << 5 << 2 << TSpan { 2, 5 } << false << true;
    QTest::newRow("grown") << 2 << 9 << TSpan { 2, 9 } << true << true;
    QTest::newRow("cleared, the caret staying") << 5 << 5 << TSpan { 5, 5 } << true << false;
    QTest::newRow("past the end") << 2 << 1000 << TSpan { 2, int(Lines.size()) } << true << true;
    QTest::newRow("before the start") << -4 << 5 << TSpan { 0, 5 } << true << false;
}

void TestReading::selectKeepsWithinTheTextAndTellsWhatChanged()
{
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(TSpan, selected);
    QFETCH(bool, selectionChanged);
    QFETCH(bool, caretMoved);
    TReadingModel model = LaidOut(Lines);
    model.Select(2, 5);
    const TReadingChange change = model.Select(anchor, caret);
    QCOMPARE(model.Selected(), selected);
    QCOMPARE(change.Selection, selectionChanged);
    QCOMPARE(change.Caret, caretMoved);

    // With nothing selected before or after, moving the caret changes no selection.
    model.Select(1, 1);
    QCOMPARE(model.Select(3, 3).Selection, false);
}

// Each row moves in turn from the start of a text in three lines; after
// them, what is selected and where the caret is.
void TestReading::movesOverLinesAndWords_data()
{
    QTest::addColumn<QList<std::pair<TMove, TMoveMode>>>("moves");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("caret");
    const auto move = TMoveMode::MoveAnchor;
    const auto keep = TMoveMode::KeepAnchor;
    using Moves = QList<std::pair<TMove, TMoveMode>>;
    QTest::newRow("back at the start") << Moves { { TMove::PreviousCharacter, move } } << "" << 0;
    QTest::newRow("a word selected") << Moves { { TMove::NextWord, keep } } << "one " << 4;
    QTest::newRow("to the end of the first line")
        << Moves { { TMove::EndOfLine, move } } << "" << 13;
    QTest::newRow("a line down, at the same place")
        << Moves { { TMove::NextCharacter, move }, { TMove::NextLine, move } } << "" << 15;
    QTest::newRow("past the last line is the end")
        << Moves { { TMove::NextLine, move }, { TMove::NextLine, move }, { TMove::NextLine, move } }
        << "" << 27;
    QTest::newRow("the last word, selected back from the end")
        << Moves { { TMove::EndOfText, move }, { TMove::PreviousWord, keep } } << "six" << 24;
    QTest::newRow("up from the second line, selecting") << Moves { { TMove::NextLine, move },
        { TMove::EndOfLine, move }, { TMove::PreviousLine, keep } }
                                                        << "three\nfour five" << 8;
    QTest::newRow("the start of a line") << Moves { { TMove::NextLine, move },
        { TMove::EndOfLine, move }, { TMove::StartOfLine, keep } }
                                         << "four five" << 14;
}

void TestReading::movesOverLinesAndWords()
{
    using Moves = QList<std::pair<TMove, TMoveMode>>;
    QFETCH(Moves, moves);
    QFETCH(QString, selected);
    QFETCH(int, caret);
    TReadingModel model = LaidOut(Lines);
    for (const auto& [move, mode] : moves)
        model.Move(move, mode);
    QCOMPARE(model.Caret(), caret);
    QCOMPARE(Selected(model), selected);
}

namespace {

// One word broken into lines of ten characters, each line's end the next one's start.
const QString Unbroken = QString("abcdefghij").repeated(4);

TReadingModel LaidOutUnbroken()
{
    return LaidOut(Unbroken, QFontMetricsF(QFont()).horizontalAdvance(Unbroken.left(10)) + 0.5);
}

} // namespace

// Each row moves in turn from the start of a word broken over lines with no
// space; after them, where the caret is and the line it is on, which is the
// line assistive tools read at it, and what is selected.
void TestReading::aCaretKeepsToTheLineAtABreakWithNoSpace_data()
{
    QTest::addColumn<QList<std::pair<TMove, TMoveMode>>>("moves");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("selected");
    const auto move = TMoveMode::MoveAnchor;
    const auto keep = TMoveMode::KeepAnchor;
    using Moves = QList<std::pair<TMove, TMoveMode>>;
    QTest::newRow("End stays on the line") << Moves { { TMove::EndOfLine, move } } << 10 << 0 << "";
    QTest::newRow("End then Home is the line's start")
        << Moves { { TMove::EndOfLine, move }, { TMove::StartOfLine, move } } << 0 << 0 << "";
    QTest::newRow("End twice stays")
        << Moves { { TMove::EndOfLine, move }, { TMove::EndOfLine, move } } << 10 << 0 << "";
    QTest::newRow("End then Shift+Home selects the line") << Moves { { TMove::EndOfLine, move },
        { TMove::StartOfLine, keep } } << 0 << 0 << "abcdefghij";
    QTest::newRow("End then Right is on the next line")
        << Moves { { TMove::EndOfLine, move }, { TMove::NextCharacter, move } } << 11 << 1 << "";
    QTest::newRow("End then Left")
        << Moves { { TMove::EndOfLine, move }, { TMove::PreviousCharacter, move } } << 9 << 0 << "";
    QTest::newRow("End then Down is the next line's end")
        << Moves { { TMove::EndOfLine, move }, { TMove::NextLine, move } } << 20 << 1 << "";
    QTest::newRow("End, Down, Home") << Moves { { TMove::EndOfLine, move },
        { TMove::NextLine, move }, { TMove::StartOfLine, move } }
                                     << 10 << 1 << "";
    QTest::newRow("Shift+End selects the line")
        << Moves { { TMove::EndOfLine, keep } } << 10 << 0 << "abcdefghij";
    QTest::newRow("the break reached by Right is the next line's start")
        << Moves(10, { TMove::NextCharacter, move }) << 10 << 1 << "";
    QTest::newRow("and Home there stays")
        << Moves(10, { TMove::NextCharacter, move }) + Moves { { TMove::StartOfLine, move } } << 10
        << 1 << "";
    QTest::newRow("and End there is that line's end")
        << Moves(10, { TMove::NextCharacter, move }) + Moves { { TMove::EndOfLine, move } } << 20
        << 1 << "";
}

void TestReading::aCaretKeepsToTheLineAtABreakWithNoSpace()
{
    using Moves = QList<std::pair<TMove, TMoveMode>>;
    QFETCH(Moves, moves);
    QFETCH(int, caret);
    QFETCH(int, line);
    QFETCH(QString, selected);
    TReadingModel model = LaidOutUnbroken();
    QCOMPARE(model.Line(0), (TSpan { 0, 10 }));
    QCOMPARE(model.Line(1), (TSpan { 10, 20 }));
    for (const auto& [move, mode] : moves)
        model.Move(move, mode);
    QCOMPARE(model.Caret(), caret);
    QCOMPARE(model.CaretLine(), line);
    QCOMPARE(model.LineAt(caret), line);
    QCOMPARE(Selected(model), selected);
    // Any other offset at a break is on the line it starts.
    QCOMPARE(model.LineAt(caret == 20 ? 10 : 20), caret == 20 ? 1 : 2);
}

void TestReading::selectWordTakesTheWordAtTheOffset_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("word");
    QTest::newRow("the first character") << 0 << "This";
    QTest::newRow("inside a word") << 7 << "marquee";
    QTest::newRow("its last character") << 11 << "marquee";
    QTest::newRow("a space") << 12 << " ";
    QTest::newRow("a full stop") << 36 << ".";
    QTest::newRow("the end") << int(Credits.size()) << "example";
}

void TestReading::selectWordTakesTheWordAtTheOffset()
{
    QFETCH(int, offset);
    QFETCH(QString, word);
    TReadingModel model = LaidOut(Credits);
    model.SelectWord(offset);
    QCOMPARE(Selected(model), word);
    QCOMPARE(model.Caret(), model.Selected().End);
}

void TestReading::copyTakesTheSelectionOrAll()
{
    TReadingModel model = LaidOut(Credits);
    QCOMPARE(model.Copied(), Credits);
    model.Select(Credits.indexOf("hello"), Credits.size());
    QCOMPARE(model.Copied(), QString("hello@quill.example"));
    model.Select(3, 3);
    QCOMPARE(model.Copied(), Credits);
}

// The lines are those of the text laid out at the width; a point on a
// character's rectangle finds its offset again.
void TestReading::linesAreTheLayoutsLines()
{
    const qreal width = 150;
    TReadingModel model = LaidOut(Credits, width);
    const std::shared_ptr<QTextLayout> layout = LayOutText(Credits, QFont(), width);
    QVERIFY(layout->lineCount() > 2);
    QCOMPARE(model.LineCount(), layout->lineCount());
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const TSpan span { line.textStart(), line.textStart() + line.textLength() };
        QCOMPARE(model.Line(i), span);
        QCOMPARE(model.LineAt(span.Start), i);
        const QRectF character = model.CharacterRect(span.Start + 1);
        QVERIFY(!character.isEmpty());
        QCOMPARE(
            model.OffsetAt(character.center() - QPointF(character.width() / 4, 0)), span.Start + 1);
    }
    QCOMPARE(model.LineAt(int(Credits.size())), layout->lineCount() - 1);
    QCOMPARE(model.LineAt(-1), -1);
    QCOMPARE(model.Line(layout->lineCount()), (TSpan { -1, -1 }));
    QVERIFY(model.CharacterRect(int(Credits.size())).isEmpty());
    QCOMPARE(model.OffsetAt(QPointF(0, -5)), -1);

    // A new width lays the text out again.
    model.LayOut(QFont(), 1000);
    QCOMPARE(model.LineCount(), 1);
}

// Moving between the two places a caret can have at a break tells of a move,
// though the offset stays; a new layout without the break leaves the caret on
// the line that holds it.
void TestReading::theLineOfACaretAtABreak()
{
    TReadingModel model = LaidOutUnbroken();
    QVERIFY(model.Move(TMove::EndOfLine, TMoveMode::MoveAnchor).Caret);
    QCOMPARE(model.CaretLine(), 0);
    const TReadingChange change = model.Select(10, 10);
    QVERIFY(change.Caret && !change.Selection);
    QCOMPARE(model.CaretLine(), 1);
    QVERIFY(!model.Select(10, 10).Caret);

    model.Move(TMove::StartOfText, TMoveMode::MoveAnchor);
    model.Move(TMove::EndOfLine, TMoveMode::MoveAnchor);
    model.LayOut(QFont(), 1000);
    QCOMPARE(model.Caret(), 10);
    QCOMPARE(model.CaretLine(), 0);
    QCOMPARE(model.Move(TMove::EndOfLine, TMoveMode::MoveAnchor).Caret, true);
    QCOMPARE(model.Caret(), int(Unbroken.size()));
}

QTEST_MAIN(TestReading)

#include "test_reading.moc"
