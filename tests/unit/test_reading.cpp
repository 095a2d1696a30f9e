#include "reading.h"

#include <QFontMetricsF>
#include <QTest>

namespace {

const QString Credits = "This marquee was created by Quellmar. Email hello@quill.example";
const QString Lines = "one two three\nfour five\nsix";

// A model of the text laid out in lines of the given width, and pages of the given height.
TReadingModel LaidOut(const QString& text, qreal width = 1000, qreal pageHeight = 0)
{
    TReadingModel model(text);
    model.LayOut(QFont(), width, pageHeight);
    return model;
}

QString Selected(const TReadingModel& model)
{
    const TSpan selected = model.Selected();
    return model.Text().mid(selected.Start, selected.End - selected.Start);
}

} // namespace

Q_DECLARE_METATYPE(TSpan)
Q_DECLARE_METATYPE(TUnit)

// The model alone, as the memo and the assistive tools use it, with no widget.
class TestReading : public QObject {
    Q_OBJECT

private slots:
    void selectKeepsWithinTheTextAndTellsWhatChanged_data();
    void selectKeepsWithinTheTextAndTellsWhatChanged();
    void movesOverLinesAndWords_data();
    void movesOverLinesAndWords();
    void pagesMoveByTheLinesAPageHolds_data();
    void pagesMoveByTheLinesAPageHolds();
    void aCaretKeepsToTheLineAtABreakWithNoSpace_data();
    void aCaretKeepsToTheLineAtABreakWithNoSpace();
    void theLineOfACaretAtABreak();
    void selectWordTakesTheWordAtTheOffset_data();
    void selectWordTakesTheWordAtTheOffset();
    void copyTakesTheSelectionOrAll();
    void linesAreTheLayoutsLines();
    void unitsAreReadAsGtkReadsThem_data();
    void unitsAreReadAsGtkReadsThem();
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
    QTest::newRow("right with a selection goes to its end") << Moves { { TMove::EndOfLine, move },
        { TMove::StartOfLine, keep }, { TMove::NextCharacter, move } }
                                                            << "" << 13;
    QTest::newRow("left with a selection goes to its start") << Moves { { TMove::NextWord, keep },
        { TMove::NextWord, keep }, { TMove::PreviousCharacter, move } }
                                                             << "" << 0;
    QTest::newRow("shift+left with a selection moves its end")
        << Moves { { TMove::NextWord, keep }, { TMove::PreviousCharacter, keep } } << "one" << 3;
    QTest::newRow("a word move with a selection goes from the caret")
        << Moves { { TMove::NextWord, keep }, { TMove::NextWord, move } } << "" << 8;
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

// Ten lines of seven characters, "line 0" to "line 9", each but the last with its line break.
QString TenLines()
{
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << QString("line %1").arg(i);
    return lines.join('\n');
}

} // namespace

// Each row moves in turn from the start of ten lines, in pages that hold
// three and a half of them; after them, what is selected and where the caret is.
void TestReading::pagesMoveByTheLinesAPageHolds_data()
{
    QTest::addColumn<qreal>("linesAPage");
    QTest::addColumn<QList<std::pair<TMove, TMoveMode>>>("moves");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("caret");
    const auto move = TMoveMode::MoveAnchor;
    const auto keep = TMoveMode::KeepAnchor;
    using Moves = QList<std::pair<TMove, TMoveMode>>;
    const Moves end { { TMove::EndOfText, move } };
    QTest::newRow("a page down is three lines, at the same place")
        << 3.5 << Moves { { TMove::NextCharacter, move }, { TMove::NextPage, move } } << "" << 22;
    QTest::newRow("three pages down is the last line")
        << 3.5 << Moves(3, { TMove::NextPage, move }) << "" << 63;
    QTest::newRow("past the last line is the end")
        << 3.5 << Moves(4, { TMove::NextPage, move }) << "" << 69;
    QTest::newRow("a page up from the end, to the end of its line")
        << 3.5 << end + Moves { { TMove::PreviousPage, move } } << "" << 48;
    QTest::newRow("before the first line is the start")
        << 3.5 << Moves { { TMove::NextLine, move }, { TMove::PreviousPage, move } } << "" << 0;
    QTest::newRow("shift selects a page")
        << 3.5 << Moves { { TMove::NextPage, keep } } << "line 0\nline 1\nline 2\n"
        << 21;
    QTest::newRow("a page shorter than a line is a line")
        << 0.5 << Moves { { TMove::NextPage, move } } << "" << 7;
    QTest::newRow("a page that holds every line goes to the end")
        << 20.0 << Moves { { TMove::NextPage, move } } << "" << 69;
    QTest::newRow("and back to the start")
        << 20.0 << end + Moves { { TMove::PreviousPage, keep } } << TenLines() << 0;
}

void TestReading::pagesMoveByTheLinesAPageHolds()
{
    using Moves = QList<std::pair<TMove, TMoveMode>>;
    QFETCH(qreal, linesAPage);
    QFETCH(Moves, moves);
    QFETCH(QString, selected);
    QFETCH(int, caret);
    const qreal lineHeight = LaidOut("x").Layout().lineAt(0).height();
    TReadingModel model = LaidOut(TenLines(), 1000, linesAPage * lineHeight);
    QCOMPARE(model.LineCount(), 10);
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
// the line that holds it. A caret that ends its line is read there: on that
// line, with no character after it; any other offset, and a caret at the next
// line's start, reads on as the text does.
void TestReading::theLineOfACaretAtABreak()
{
    TReadingModel model = LaidOutUnbroken();
    QVERIFY(model.Move(TMove::EndOfLine, TMoveMode::MoveAnchor).Caret);
    QCOMPARE(model.CaretLine(), 0);
    QVERIFY(model.CaretEndsLine());
    QCOMPARE(model.UnitAt(TUnit::Character, 10), (TSpan { 10, 10 }));
    QCOMPARE(model.UnitBefore(TUnit::Character, 10), (TSpan { 9, 10 }));
    QCOMPARE(model.UnitAt(TUnit::Line, 10), (TSpan { 0, 10 }));
    QCOMPARE(model.UnitAfter(TUnit::Line, 10), (TSpan { 10, 20 }));
    QCOMPARE(model.UnitAt(TUnit::Line, 20), (TSpan { 20, 30 }));
    // Right with nothing selected leaves the line; with a selection, the caret stays on it.
    model.Move(TMove::StartOfLine, TMoveMode::MoveAnchor);
    model.Move(TMove::EndOfLine, TMoveMode::KeepAnchor);
    model.Move(TMove::NextCharacter, TMoveMode::MoveAnchor);
    QCOMPARE(model.Caret(), 10);
    QCOMPARE(model.CaretLine(), 0);
    const TReadingChange change = model.Select(10, 10);
    QVERIFY(change.Caret && !change.Selection);
    QCOMPARE(model.CaretLine(), 1);
    QVERIFY(!model.CaretEndsLine());
    QCOMPARE(model.UnitAt(TUnit::Character, 10), (TSpan { 10, 11 }));
    QCOMPARE(model.UnitAt(TUnit::Line, 10), (TSpan { 10, 20 }));
    QVERIFY(!model.Select(10, 10).Caret);

    model.Move(TMove::StartOfText, TMoveMode::MoveAnchor);
    model.Move(TMove::EndOfLine, TMoveMode::MoveAnchor);
    model.LayOut(QFont(), 1000);
    QCOMPARE(model.Caret(), 10);
    QCOMPARE(model.CaretLine(), 0);
    QCOMPARE(model.Move(TMove::EndOfLine, TMoveMode::MoveAnchor).Caret, true);
    QCOMPARE(model.Caret(), int(Unbroken.size()));
}

namespace {

const QString Sentences = "Hi. Go on.  Yes";
const QString Address = "of http://www.quill.example";

} // namespace

// Each row asks for the unit at an offset of a text, and for the ones before
// and after it. The answers are those GTK's text view gives for the same text
// through AT-SPI, by the starts of its units (TEXT_BOUNDARY_CHAR, WORD_START,
// SENTENCE_START, LINE_START), but before and after an offset below the
// start, where GTK gives nothing though it reads the offset at the end.
void TestReading::unitsAreReadAsGtkReadsThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TUnit>("unit");
    QTest::addColumn<int>("offset");
    QTest::addColumn<TSpan>("at");
    QTest::addColumn<TSpan>("before");
    QTest::addColumn<TSpan>("after");
    const auto row = [](const char* name, const QString& text, TUnit unit, int offset, TSpan at,
                         TSpan before, TSpan after) {
        QTest::newRow(name) << text << unit << offset << at << before << after;
    };
    const auto character = TUnit::Character;
    const auto word = TUnit::Word;
    const auto sentence = TUnit::Sentence;
    const auto line = TUnit::Line;
    row("the first character", Sentences, character, 0, { 0, 1 }, { 0, 0 }, { 1, 2 });
    row("the last character", Sentences, character, 14, { 14, 15 }, { 13, 14 }, { 15, 15 });
    row("no character at the end", Sentences, character, 15, { 15, 15 }, { 14, 15 }, { 15, 15 });
    row("a character before the start", Sentences, character, -1, { 15, 15 }, { 14, 15 },
        { 15, 15 });
    row("a character past the end", Sentences, character, 99, { 15, 15 }, { 14, 15 }, { 15, 15 });
    row("a word with its mark and space", Sentences, word, 2, { 0, 4 }, { 0, 0 }, { 4, 7 });
    row("a word from its start", Sentences, word, 4, { 4, 7 }, { 0, 4 }, { 7, 12 });
    row("spaces after a word", Sentences, word, 10, { 7, 12 }, { 4, 7 }, { 12, 15 });
    row("the last word, at the end", Sentences, word, 15, { 12, 15 }, { 7, 12 }, { 15, 15 });
    row("a word before the start", Sentences, word, -1, { 12, 15 }, { 7, 12 }, { 15, 15 });
    row("a word past the end", Sentences, word, 16, { 12, 15 }, { 7, 12 }, { 15, 15 });
    row("a word and its line break", Lines, word, 8, { 8, 14 }, { 4, 8 }, { 14, 19 });
    row("a web address's scheme", Address, word, 5, { 3, 10 }, { 0, 3 }, { 10, 14 });
    row("a host name's part", Address, word, 12, { 10, 14 }, { 3, 10 }, { 14, 20 });
    row("the first sentence", Sentences, sentence, 3, { 0, 4 }, { 0, 0 }, { 4, 12 });
    row("a sentence with two spaces", Sentences, sentence, 11, { 4, 12 }, { 0, 4 }, { 12, 15 });
    row("the last sentence, at the end", Sentences, sentence, 15, { 12, 15 }, { 4, 12 },
        { 15, 15 });
    row("a sentence ended by a line break", Lines, sentence, 0, { 0, 14 }, { 0, 0 }, { 14, 24 });
    row("the first line", Lines, line, 0, { 0, 14 }, { 0, 0 }, { 14, 24 });
    row("a line's break", Lines, line, 13, { 0, 14 }, { 0, 0 }, { 14, 24 });
    row("a line from its start", Lines, line, 14, { 14, 24 }, { 0, 14 }, { 24, 27 });
    row("the last line, at the end", Lines, line, 27, { 24, 27 }, { 14, 24 }, { 27, 27 });
    row("a line before the start", Lines, line, -1, { 24, 27 }, { 14, 24 }, { 27, 27 });
    row("a paragraph", Lines, TUnit::Paragraph, 16, { 14, 24 }, { 0, 14 }, { 24, 27 });
    row("the whole text", Lines, TUnit::Text, 16, { 0, 27 }, { 0, 0 }, { 27, 27 });
}

void TestReading::unitsAreReadAsGtkReadsThem()
{
    QFETCH(QString, text);
    QFETCH(TUnit, unit);
    QFETCH(int, offset);
    QFETCH(TSpan, at);
    QFETCH(TSpan, before);
    QFETCH(TSpan, after);
    const TReadingModel model = LaidOut(text);
    QCOMPARE(model.UnitAt(unit, offset), at);
    QCOMPARE(model.UnitBefore(unit, offset), before);
    QCOMPARE(model.UnitAfter(unit, offset), after);
}

QTEST_MAIN(TestReading)

#include "test_reading.moc"
