#include "design.h"
#include "desktopsettings.h"
#include "marquee.h"
#include "memo.h"
#include "messages.h"
#include "palette.h"
#include "program.h"
#include "settings.h"

#include <QAccessible>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>

namespace {

const TBounds MemoBounds { .Left = 8, .Top = 24, .Width = 313, .Height = 81 };

// The credits, read where they are used: the message is built as the program starts.
QString Message()
{
    return ToQString(MemoMessageText);
}

// What the window shows of a widget, as its repaints so far have left it.
QImage OnScreen(QWidget* widget)
{
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The font the windows are described in, made from the description's own
// terms rather than taken from the program: MS Sans Serif at 8 points, at the
// 96 dots per inch the description was made at, rounded to whole pixels as
// Windows rounds a point size. A desktop without the face draws its sans-serif
// one in its stead.
QFont DescribedFont()
{
    constexpr double Points = 8;
    constexpr double DotsPerInch = 96;
    constexpr double PointsPerInch = 72;
    QFont font("MS Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(qRound(Points * DotsPerInch / PointsPerInch));
    return font;
}

// Qt's own read-only text box, set up as a memo is described and drawn in the
// described font, shows what the memo must show.
QPlainTextEdit* Reference(TForm& form)
{
    auto* box = new QPlainTextEdit;
    PlaceControl(box, &form, MemoBounds);
    box->setFont(DescribedFont());
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return box;
}

const char* const Lines = "one two three\nfour five\nsix";

const TFormDescription Window { .Bounds = { 216, 142, 336, 191 }, .Font = DesignFont };

QImage Grabbed(QWidget* widget)
{
    QApplication::processEvents();
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool Focus(QWidget* widget)
{
    widget->window()->show();
    widget->window()->activateWindow();
    widget->setFocus();
    return QTest::qWaitFor([&] { return widget->hasFocus(); }, 10000);
}

// Qt's own text box, as the memo is set up and through which the keyboard
// moves, showing a text with the focus: without its caret, and the pixels its
// caret at the position covers, from the top left of its frame's inside.
struct QtsCaret {
    QtsCaret(const QString& text, int position)
    {
        TForm form(Window);
        QPlainTextEdit* box = Reference(form);
        box->setTextInteractionFlags(Qt::TextSelectableByKeyboard);
        box->setPlainText(text);
        QTextCursor cursor(box->document());
        cursor.setPosition(position);
        box->setTextCursor(cursor);
        focused = Focus(box);
        const QImage lit = Grabbed(box);
        box->setCursorWidth(0);
        unlit = Grabbed(box);
        const QPoint inside = box->contentsRect().topLeft();
        for (int y = 0; y < lit.height(); ++y)
            for (int x = 0; x < lit.width(); ++x)
                if (lit.pixel(x, y) != unlit.pixel(x, y))
                    points << QPoint(x, y) - inside;
    }

    // The caret's pixels on a widget whose frame's inside starts there.
    QList<QPoint> On(QWidget* widget) const
    {
        QList<QPoint> on;
        for (QPoint point : points)
            on << point + widget->contentsRect().topLeft();
        return on;
    }

    bool focused = false;
    QImage unlit;
    QList<QPoint> points;
};

// Whether all of the points show the colour.
bool Shows(const QImage& image, const QList<QPoint>& points, const QColor& colour)
{
    return std::all_of(points.begin(), points.end(),
        [&](QPoint point) { return image.pixelColor(point) == colour; });
}

// A memo as the main window has it, with an accessible text of the test's
// choosing, on show.
struct Reading {
    explicit Reading(const Text& accessibleText = MemoMessageText)
        : memo(new TMemo(&form,
            { .Bounds = MemoBounds,
                .Lines = { "Memo1" },
                .AccessibleName = "Credits",
                .AccessibleText = accessibleText }))
        , accessible(QAccessible::queryAccessibleInterface(memo))
        , text(accessible ? accessible->textInterface() : nullptr)
    {
        form.show();
        shown = QTest::qWaitForWindowExposed(&form);
    }

    TApplication application { "typewriter" };
    TForm form { { .Bounds = { 216, 142, 336, 191 }, .Font = DesignFont } };
    TMemo* memo;
    QAccessibleInterface* accessible;
    QAccessibleTextInterface* text;
    bool shown = false;
};

// The rectangles a widget is asked to paint while it is watched.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    QList<QRect> painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted << static_cast<QPaintEvent*>(event)->rect();
        return false;
    }
};

// The message as the memo shows it typed in full, after the typing's space.
QString TypedInFull()
{
    return " " + Message();
}

} // namespace

Q_DECLARE_METATYPE(TColorScheme)
Q_DECLARE_METATYPE(TContrast)

class TestMemo : public QObject {
    Q_OBJECT

private slots:
    void showsWhatQtsTextBoxShows_data();
    void showsWhatQtsTextBoxShows();
    void focusShowsAsOnALineEdit_data();
    void focusShowsAsOnALineEdit();
    void caretShowsWhereQtsTextBoxShowsIt_data();
    void caretShowsWhereQtsTextBoxShowsIt();
    void caretBlinksAsTheTypingGoesOn();
    void caretBlinksInTheTypingsPaints();
    void caretHoldsStillWhereTheDesktopSays_data();
    void caretHoldsStillWhereTheDesktopSays();
    void assistiveToolsReadTheWholeMessage();
    void everyUnitIsAnsweredAtEveryOffset();
    void linesAreTheLinesTheMessageShowsIn();
    void keysMoveTheCaretAndSelection_data();
    void keysMoveTheCaretAndSelection();
    void endKeepsToItsLineAtABreakWithNoSpace();
    void copyTakesTheMessage_data();
    void copyTakesTheMessage();
};

// Each row is the texts set one after another, as a marquee sets them, and
// the part of the message selected, if any.
void TestMemo::showsWhatQtsTextBoxShows_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<int>("selectedFrom");
    QTest::addColumn<int>("selectedTo");

    const QStringList credits = Typing(" ", Message()) + Typing(" ", "This marquee");
    const int none = -1;
    QTest::newRow("the description's text") << QStringList { "Memo1" } << false << none << none;
    QTest::newRow("the credits typed") << credits << false << none << none;
    QTest::newRow("the credits typed, with the focus") << credits << true << none << none;
    QTest::newRow("a word longer than a line")
        << Typing("", QString(90, 'w') + " and on") << false << none << none;
    QTest::newRow("a word wrapped as it grows")
        << Typing("", "the quick brown fox jumps over the lazy dog " + QString(50, 'x')) << false
        << none << none;
    QTest::newRow("line breaks") << Typing("", "one\ntwo\n\nfour") << false << none << none;
    QTest::newRow("more lines than fit")
        << Typing("", QString("many lines ").repeated(40)).mid(380) << false << none << none;
    QTest::newRow("texts that do not follow on")
        << QStringList { "abc", "xyz and more", "x", "", " ", "a\nb" } << false << none << none;
    QTest::newRow("a word selected as it is typed") << credits << false << 5 << 12;
    QTest::newRow("lines selected as they are typed") << credits << false << 20 << 120;
    QTest::newRow("lines selected, with the focus") << credits << true << 20 << 120;
    QTest::newRow("the end selected, the start typed again")
        << Typing(" ", Message()).mid(Message().size() - 3) + Typing(" ", "This") << false
        << static_cast<int>(Message().size()) - 6 << static_cast<int>(Message().size());
}

// The memo repaints only what a change touches; what it shows on the window
// is checked as well as a whole repaint of it. The selection, in the message,
// shows on the characters of it that have been typed, after the space the
// typing starts from. With the focus, the frame is a focused line edit's (see
// focusShowsAsOnALineEdit), and the text inside it is Qt's text box's.
void TestMemo::showsWhatQtsTextBoxShows()
{
    QFETCH(QStringList, texts);
    QFETCH(bool, focused);
    QFETCH(int, selectedFrom);
    QFETCH(int, selectedTo);
    TApplication application("typewriter");
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    TForm form(Window);
    TForm other(Window);
    auto* memo = new TMemo(
        &form, { .Bounds = MemoBounds, .Lines = { "Memo1" }, .AccessibleText = MemoMessageText });
    // With the focus, the caret stands where Qt's box shows it in the whole
    // message after the typing's space, typed or not yet.
    const int caret = selectedFrom >= 0 ? selectedTo : 0;
    const QtsCaret qts(focused ? " " + Message() : QString(), 1 + caret);
    QVERIFY(!focused || (qts.focused && !qts.points.isEmpty()));
    if (!focused)
        memo->setFocusPolicy(Qt::NoFocus);
    QPlainTextEdit* reference = Reference(other);
    reference->setPlainText("Memo1");
    other.show();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form) && QTest::qWaitForWindowExposed(&other));
    if (selectedFrom >= 0)
        memo->Select(selectedFrom, selectedTo);
    // The text inside its margin, which no frame reaches.
    const QRect inside = memo->contentsRect().adjusted(4, 4, -4, -4);

    for (qsizetype i = 0; i < texts.size(); ++i) {
        memo->SetText(ToText(texts[i]));
        reference->setPlainText(texts[i]);
        const int typed = static_cast<int>(texts[i].size()) - 1;
        if (selectedFrom >= 0 && selectedFrom < typed) {
            QTextCursor selection(reference->document());
            selection.setPosition(1 + selectedFrom);
            selection.setPosition(1 + std::min(selectedTo, typed), QTextCursor::KeepAnchor);
            reference->setTextCursor(selection);
        }
        if (focused) {
            form.activateWindow();
            memo->setFocus();
            QVERIFY(QTest::qWaitFor([&] { return memo->hasFocus(); }, 10000));
        }
        QApplication::processEvents();
        const QImage repainted = memo->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage shown = OnScreen(memo);
        QImage expected = reference->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString step = QString("text %1: \"%2\"").arg(i).arg(texts[i]);
        QVERIFY2(shown == repainted, qPrintable(step + " on the window"));
        if (focused) {
            for (QPoint point : qts.On(memo))
                expected.setPixelColor(point, memo->palette().color(QPalette::Text));
            QVERIFY2(repainted.copy(inside) == expected.copy(inside), qPrintable(step));
        } else {
            QVERIFY2(repainted == expected, qPrintable(step));
        }
    }
}

void TestMemo::focusShowsAsOnALineEdit_data()
{
    QTest::addColumn<QString>("style");
    for (const char* style : { "Fusion", "Windows", "Adwaita", "Adwaita-Dark" })
        QTest::newRow(style) << QString(style);
}

// With the focus, the memo is framed as a read-only line edit with the focus,
// and ringed inside the frame in its text colour; without it, as Qt's own text
// box. Each is shown with nothing in it.
void TestMemo::focusShowsAsOnALineEdit()
{
    QFETCH(QString, style);
    TApplication application("typewriter");
    QVERIFY2(QApplication::setStyle(style), qPrintable(style + " is not installed"));
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    const QtsCaret caret(" ", 1);
    TForm form(Window);
    TForm other(Window);
    auto* memo = new TMemo(&form, { .Bounds = MemoBounds, .Lines = { " " } });
    auto* focused = new QLineEdit;
    PlaceControl(focused, &other, MemoBounds);
    focused->setReadOnly(true);
    // Beside the memo, in the same window: the style may draw the controls of
    // a window that is not active otherwise.
    auto* unfocused = new QPlainTextEdit;
    PlaceControl(unfocused, &form, { .Left = 8, .Top = 110, .Width = 313, .Height = 81 });
    unfocused->setFocusPolicy(Qt::NoFocus);
    const auto image = Grabbed;
    const auto focus = Focus;

    QVERIFY(focus(focused));
    const QImage withFocus = image(focused);
    QVERIFY(focus(memo));
    QImage ringed = withFocus;
    const QRect inside = memo->contentsRect();
    const QRect ringInside
        = inside.adjusted(FocusRingWidth, FocusRingWidth, -FocusRingWidth, -FocusRingWidth);
    for (int y = 0; y < ringed.height(); ++y)
        for (int x = 0; x < ringed.width(); ++x)
            if (inside.contains(x, y) && !ringInside.contains(x, y))
                ringed.setPixelColor(x, y, memo->palette().color(QPalette::Text));
    // The caret after the space shows too, where Qt's box shows it.
    QVERIFY(caret.focused && !caret.points.isEmpty());
    for (QPoint point : caret.On(memo))
        ringed.setPixelColor(point, memo->palette().color(QPalette::Text));
    QVERIFY(image(memo) == ringed);
    memo->clearFocus();
    const QImage withoutFocus = image(unfocused);
    // Adwaita fills the inside of a frame with the base colour only for the
    // scroll areas Qt's text boxes are, which the memo is not.
    if (!style.startsWith("Adwaita"))
        QVERIFY(image(memo) == withoutFocus);
    // Only the Windows style shows no focus on a line edit's frame.
    QCOMPARE(withFocus != withoutFocus, style != "Windows");
}

// Each row is a style and the desktop's look, and keys pressed from the start
// of the message typed in full, after the typing's space.
void TestMemo::caretShowsWhereQtsTextBoxShowsIt_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<TColorScheme>("scheme");
    QTest::addColumn<TContrast>("contrast");
    QTest::addColumn<QList<QKeyCombination>>("keys");
    using K = QKeyCombination;
    const auto none = TColorScheme::NoPreference;
    const auto normal = TContrast::Normal;
    const QList<K> right5(5, K(Qt::Key_Right));
    const QList<K> end { K(Qt::Key_End) };
    QTest::newRow("Fusion, at the start") << "Fusion" << none << normal << QList<K> {};
    QTest::newRow("Fusion, Right 5 times") << "Fusion" << none << normal << right5;
    QTest::newRow("Fusion, End at a break with no space") << "Fusion" << none << normal << end;
    QTest::newRow("Fusion, End before a space that breaks")
        << "Fusion" << none << normal << QList { K(Qt::Key_Down), K(Qt::Key_End) };
    QTest::newRow("Fusion, the end of the text")
        << "Fusion" << none << normal << QList { K(Qt::ControlModifier | Qt::Key_End) };
    QTest::newRow("Windows, End") << "Windows" << none << normal << end;
    QTest::newRow("Adwaita, Right 5 times") << "Adwaita" << none << normal << right5;
    QTest::newRow("Adwaita-Dark, End") << "Adwaita-Dark" << none << normal << end;
    QTest::newRow("Fusion, dark, Right 5 times")
        << "Fusion" << TColorScheme::Dark << normal << right5;
    QTest::newRow("Fusion, high contrast, dark, End")
        << "Fusion" << TColorScheme::Dark << TContrast::High << end;
    QTest::newRow("Fusion, high contrast, light, Right 5 times")
        << "Fusion" << TColorScheme::Light << TContrast::High << right5;
}

// With the focus, the caret covers the pixels Qt's own box covers with its
// caret at the same place, in the text colour, which stands out from the
// ground by 3:1 at least; nothing else inside the frame differs from the box
// without the focus. Where the caret ends its line at a break with no space,
// Qt's box would put it at the next line's start: there it stands where Qt's
// box puts a caret at the end of the text cut after that line.
void TestMemo::caretShowsWhereQtsTextBoxShowsIt()
{
    QFETCH(QString, style);
    QFETCH(TColorScheme, scheme);
    QFETCH(TContrast, contrast);
    QFETCH(QList<QKeyCombination>, keys);
    TApplication application("typewriter");
    QVERIFY2(QApplication::setStyle(style), qPrintable(style + " is not installed"));
    QApplication::setPalette(
        DesktopPalette(QApplication::style()->standardPalette(), scheme, contrast));
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    TForm form(Window);
    auto* memo = new TMemo(
        &form, { .Bounds = MemoBounds, .Lines = { "Memo1" }, .AccessibleText = MemoMessageText });
    memo->SetText(ToText(TypedInFull()));
    QVERIFY(Focus(memo));
    for (QKeyCombination key : keys)
        QTest::keyClick(memo, key.key(), key.keyboardModifiers());
    const TReadingModel& model = memo->Reading();
    const int at = 1 + model.Caret();
    const QtsCaret qts(model.CaretEndsLine() ? TypedInFull().left(at) : TypedInFull(), at);
    QVERIFY(qts.focused && !qts.points.isEmpty());
    const QList<QPoint> caret = qts.On(memo);

    QVERIFY(Focus(memo));
    const QImage lit = Grabbed(memo);
    memo->clearFocus();
    const QImage unfocused = Grabbed(memo);
    const QColor text = memo->palette().color(QPalette::Text);
    QVERIFY(ContrastRatio(text, memo->palette().color(QPalette::Base)) >= 3);
    QVERIFY(Shows(lit, caret, text));
    // Inside the ring the focus draws.
    const int ring = FocusRingWidth + 1;
    const QRect inside = memo->contentsRect().adjusted(ring, ring, -ring, -ring);
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (lit.pixel(x, y) != unfocused.pixel(x, y))
                QVERIFY2(caret.contains(QPoint(x, y)), qPrintable(QString("%1, %2").arg(x).arg(y)));
}

// The caret blinks at the desktop's pace, half its flash time lit and half
// not, while the typing goes on beside it without moving it; each blink
// repaints only the caret's cell.
void TestMemo::caretBlinksAsTheTypingGoesOn()
{
    TApplication application("typewriter");
    QGuiApplication::styleHints()->setCursorFlashTime(600);
    TForm form(Window);
    auto* memo = new TMemo(
        &form, { .Bounds = MemoBounds, .Lines = { "Memo1" }, .AccessibleText = MemoMessageText });
    memo->SetText(" ");
    const QtsCaret qts(TypedInFull(), 1);
    QVERIFY(qts.focused);
    const QList<QPoint> caret = qts.On(memo);
    const QColor text = memo->palette().color(QPalette::Text);
    const auto lit = [&] { return Shows(OnScreen(memo), caret, text); };
    QVERIFY(Focus(memo));

    const QStringList typing = Typing(" ", Message());
    qsizetype typed = 0;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, memo,
        [&] { memo->SetText(ToText(typing[typed++ % typing.size()])); });
    typist.start(70);
    for (bool shown : { false, true, false, true })
        QVERIFY2(QTest::qWaitFor([&] { return lit() == shown; }, 10000),
            qPrintable(
                QString("the caret %1 after %2 typed").arg(shown ? "lit" : "dark").arg(typed)));
    QVERIFY(typed > 0);
    typist.stop();

    QApplication::processEvents();
    PaintRecorder recorder(memo);
    for (bool shown : { !lit(), lit() })
        QVERIFY(QTest::qWaitFor([&] { return lit() == shown; }, 10000));
    QRect cell;
    for (QPoint point : caret)
        cell |= QRect(point, QSize(1, 1));
    QVERIFY(!recorder.painted.isEmpty());
    for (const QRect& painted : recorder.painted)
        QVERIFY2(cell.adjusted(-1, -1, 1, 1).contains(painted),
            qPrintable(QString("%1,%2 %3x%4")
                           .arg(painted.x())
                           .arg(painted.y())
                           .arg(painted.width())
                           .arg(painted.height())));
}

// While the box types, a blink is drawn in the next tick's paint: the
// desktop is sent one frame for both, and none for the blink alone.
void TestMemo::caretBlinksInTheTypingsPaints()
{
    TApplication application("typewriter");
    QGuiApplication::styleHints()->setCursorFlashTime(600);
    TForm form(Window);
    auto* memo = new TMemo(
        &form, { .Bounds = MemoBounds, .Lines = { "Memo1" }, .AccessibleText = MemoMessageText });
    memo->SetText(" ");
    QRect cell;
    for (QPoint point : QtsCaret(TypedInFull(), 1).On(memo))
        cell |= QRect(point, QSize(1, 1));
    QVERIFY(Focus(memo));
    auto* blinker = memo->findChild<QTimer*>("blink");
    QVERIFY(blinker);
    int blinks = 0;
    QObject::connect(blinker, &QTimer::timeout, memo, [&] { ++blinks; });

    QApplication::processEvents();
    PaintRecorder recorder(memo);
    const QStringList typing = Typing(" ", Message());
    qsizetype typed = 1;
    qsizetype inTicks = 0;
    int withCaret = 0;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, memo, [&] {
        const qsizetype before = recorder.painted.size();
        memo->SetText(ToText(typing[std::min(typed++, typing.size() - 1)]));
        for (qsizetype i = before; i < recorder.painted.size(); ++i)
            withCaret += recorder.painted[i].intersects(cell) ? 1 : 0;
        inTicks += recorder.painted.size() - before;
    });
    typist.start(70);
    QVERIFY(QTest::qWaitFor([&] { return blinks >= 8; }, 20000));
    typist.stop();
    QVERIFY2(typed < typing.size(), "the message was typed in full before the blinks were seen");

    // A tick held up past its time lets a blink paint on its own, which a
    // busy machine may do now and then; every blink did so before.
    const qsizetype own = recorder.painted.size() - inTicks;
    QVERIFY2(own * 4 <= blinks,
        qPrintable(QString("%1 paints of their own for %2 blinks").arg(own).arg(blinks)));
    QVERIFY2(withCaret * 2 >= blinks,
        qPrintable(QString("%1 ticks drew the caret for %2 blinks").arg(withCaret).arg(blinks)));
}

void TestMemo::caretHoldsStillWhereTheDesktopSays_data()
{
    QTest::addColumn<int>("flashTime");
    QTest::addColumn<bool>("reduced");
    QTest::newRow("the desktop's cursor does not blink") << 0 << false;
    QTest::newRow("the desktop asks for reduced motion") << 600 << true;
}

// Where the desktop's cursor does not blink, or it asks for reduced motion,
// the caret stays lit for several of its flash times; it blinks again as soon
// as the desktop says so.
void TestMemo::caretHoldsStillWhereTheDesktopSays()
{
    QFETCH(int, flashTime);
    QFETCH(bool, reduced);
    TApplication application("typewriter");
    QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
    TForm form(Window);
    auto* memo = new TMemo(&form,
        { .Bounds = MemoBounds,
            .Lines = { "Memo1" },
            .AccessibleText = MemoMessageText,
            .Motion = TMotion::Decorative });
    memo->SetText(" ");
    // Held still, the memo shows the message whole, the caret at its start.
    if (reduced)
        Application->Settings()->Take(Appearance, "reduced-motion", 1u);
    const QtsCaret qts(reduced ? Message() : TypedInFull(), reduced ? 0 : 1);
    const QList<QPoint> caret = qts.On(memo);
    const QColor text = memo->palette().color(QPalette::Text);
    const auto lit = [&] { return Shows(OnScreen(memo), caret, text); };
    QVERIFY(Focus(memo));
    QVERIFY(QTest::qWaitFor(lit, 10000));

    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 2000) {
        QVERIFY(lit());
        QTest::qWait(50);
    }
    if (reduced)
        Application->Settings()->Take(Appearance, "reduced-motion", 0u);
    else
        QGuiApplication::styleHints()->setCursorFlashTime(600);
    QVERIFY(QTest::qWaitFor([&] { return !lit(); }, 10000));
}

void TestMemo::assistiveToolsReadTheWholeMessage()
{
    Reading reading;
    QVERIFY(reading.text);
    QCOMPARE(reading.accessible->role(), QAccessible::EditableText);
    QCOMPARE(reading.accessible->text(QAccessible::Name), QString("Credits"));
    QVERIFY(reading.accessible->state().readOnly);
    QVERIFY(!reading.accessible->editableTextInterface());
    reading.text->setSelection(0, 5, 12);
    for (const QString& typed : Typing(" ", Message().left(30))) {
        reading.memo->SetText(ToText(typed));
        QCOMPARE(reading.text->characterCount(), Message().size());
        QCOMPARE(reading.text->text(0, -1), Message());
        QCOMPARE(reading.text->cursorPosition(), 12);
        QCOMPARE(reading.text->selectionCount(), 1);
    }
    int start = 0;
    int end = 0;
    reading.text->selection(0, &start, &end);
    QCOMPARE(Message().mid(start, end - start), QString("marquee"));
    reading.text->removeSelection(0);
    QCOMPARE(reading.text->selectionCount(), 0);
    reading.text->setCursorPosition(1000);
    QCOMPARE(reading.text->cursorPosition(), Message().size());
    for (Qt::Key key : { Qt::Key_X, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return })
        QTest::keyClick(reading.memo, key);
    QCOMPARE(reading.memo->GetText(), Text(" "));
    QCOMPARE(reading.text->text(0, -1), Message());

    QCOMPARE(reading.text->text(5, 12), QString("marquee"));
}

// Every unit at every offset, the ends and beyond them included, is answered
// from the reading model: a span of the message around the offset, between
// the units before and after it. At the end, and outside the message, it is
// the last unit.
void TestMemo::everyUnitIsAnsweredAtEveryOffset()
{
    Reading reading;
    QVERIFY(reading.text);
    const int length = static_cast<int>(Message().size());
    const QString lastSentence = Message().mid(Message().indexOf("Email"));
    for (const auto boundary :
        { QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
            QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary }) {
        for (int offset = -2; offset <= length + 2; ++offset) {
            const QString where = QString("boundary %1 at %2").arg(boundary).arg(offset);
            TSpan spans[3];
            const QString said[] = {
                reading.text->textBeforeOffset(offset, boundary, &spans[0].Start, &spans[0].End),
                reading.text->textAtOffset(offset, boundary, &spans[1].Start, &spans[1].End),
                reading.text->textAfterOffset(offset, boundary, &spans[2].Start, &spans[2].End),
            };
            for (int i = 0; i < 3; ++i) {
                const TSpan& span = spans[i];
                QVERIFY2(0 <= span.Start && span.Start <= span.End && span.End <= length,
                    qPrintable(where));
                QCOMPARE(said[i], Message().mid(span.Start, span.End - span.Start));
            }
            const int read = offset < 0 || offset > length ? length : offset;
            const TSpan& at = spans[1];
            QVERIFY2(at.Start <= read && (read < at.End || at.End == length), qPrintable(where));
            QVERIFY2(spans[0].End == at.Start || at.Start == 0, qPrintable(where));
            QVERIFY2(spans[2].Start == at.End, qPrintable(where));
        }
    }
    int start = 0;
    int end = 0;
    QCOMPARE(reading.text->textAtOffset(7, QAccessible::WordBoundary, &start, &end),
        QString("marquee "));
    for (int offset : { length, -1 }) {
        QCOMPARE(reading.text->textAtOffset(offset, QAccessible::WordBoundary, &start, &end),
            QString("example"));
        QCOMPARE(reading.text->textAtOffset(offset, QAccessible::SentenceBoundary, &start, &end),
            lastSentence);
        QCOMPARE(
            reading.text->textAtOffset(offset, QAccessible::CharBoundary, &start, &end), QString());
        QCOMPARE(start, length);
    }
    QCOMPARE(reading.text->textAtOffset(0, QAccessible::SentenceBoundary, &start, &end),
        Message().left(Message().indexOf("Email")));
}

// Qt's text box showing the whole message after the typing's space is the
// oracle of where its lines break and where its characters are drawn, typed
// or not yet.
void TestMemo::linesAreTheLinesTheMessageShowsIn()
{
    Reading reading;
    reading.memo->SetText(" T");
    QPlainTextEdit* reference = Reference(reading.form);
    reference->setPlainText(TypedInFull());
    QVERIFY(reading.shown);
    reference->grab(); // lays its text out
    const QTextLayout* lines = reference->document()->firstBlock().layout();
    QVERIFY(lines->lineCount() > 2);

    int start = 0;
    int end = 0;
    for (int i = 0; i < lines->lineCount(); ++i) {
        const QTextLine line = lines->lineAt(i);
        // The message's offsets are one less, but for the typing's space.
        const int first = std::max(line.textStart() - 1, 0);
        const int last = line.textStart() + line.textLength() - 1;
        const QString expected = Message().mid(first, last - first);
        for (int offset : { first, last - 1 }) {
            QCOMPARE(reading.text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end),
                expected);
            QCOMPARE(start, first);
            QCOMPARE(end, last);
        }
        const QRect character = reading.text->characterRect(first + 1);
        QTextCursor cursor(reference->document());
        cursor.setPosition(first + 2);
        const QRect caret = reference->cursorRect(cursor);
        QCOMPARE(character.topLeft(), reference->viewport()->mapToGlobal(caret.topLeft()));
        QCOMPARE(reading.text->offsetAtPoint(character.center()), first + 1);
    }
    const int last = lines->lineCount() - 1;
    QCOMPARE(reading.text->textAtOffset(Message().size(), QAccessible::LineBoundary, &start, &end),
        Message().mid(lines->lineAt(last).textStart() - 1));
    QCOMPARE(reading.text->textAfterOffset(0, QAccessible::LineBoundary, &start, &end),
        Message().mid(lines->lineAt(1).textStart() - 1, lines->lineAt(1).textLength()));
    QCOMPARE(reading.text->textBeforeOffset(0, QAccessible::LineBoundary, &start, &end), QString());
}

// Each row presses keys in turn from the start of a text of three lines;
// after them, what is selected and where the caret is.
void TestMemo::keysMoveTheCaretAndSelection_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("caret");

    using K = QKeyCombination;
    const auto shift = Qt::ShiftModifier;
    const auto control = Qt::ControlModifier;
    QTest::newRow("right, right") << QList { K(Qt::Key_Right), K(Qt::Key_Right) } << QString() << 2;
    QTest::newRow("left at the start") << QList { K(Qt::Key_Left) } << QString() << 0;
    QTest::newRow("up on the first line") << QList { K(Qt::Key_Up) } << QString() << 0;
    QTest::newRow("words") << QList { control | Qt::Key_Right, control | Qt::Key_Right }
                           << QString() << 8;
    QTest::newRow("a word selected")
        << QList { shift | control | Qt::Key_Right } << QString("one ") << 4;
    QTest::newRow("end of text, selecting back")
        << QList { control | Qt::Key_End, shift | control | Qt::Key_Left } << QString("six") << 24;
    QTest::newRow("end of the first line") << QList { K(Qt::Key_End) } << QString() << 13;
    QTest::newRow("down a line, to its end")
        << QList { K(Qt::Key_Down), K(Qt::Key_End) } << QString() << 23;
    QTest::newRow("a line selected")
        << QList { shift | Qt::Key_Down } << QString("one two three\n") << 14;
    QTest::newRow("down past the last line")
        << QList { K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_Down) } << QString() << 27;
    QTest::newRow("home after end")
        << QList { K(Qt::Key_Down), K(Qt::Key_End), K(Qt::Key_Home) } << QString() << 14;
    QTest::newRow("select all") << QList { control | Qt::Key_A } << QString(Lines) << 27;
    QTest::newRow("right with a selection, to its end")
        << QList { shift | Qt::Key_Right, shift | Qt::Key_Right, K(Qt::Key_Right) } << QString()
        << 2;
    QTest::newRow("left with a selection, to its start")
        << QList { shift | Qt::Key_Down, K(Qt::Key_Left) } << QString() << 0;
    QTest::newRow("page down, past the last line the box holds")
        << QList { K(Qt::Key_Right), K(Qt::Key_PageDown) } << QString() << 27;
    QTest::newRow("page up") << QList { control | Qt::Key_End, K(Qt::Key_PageUp) } << QString()
                             << 0;
    QTest::newRow("a page selected")
        << QList { K(Qt::Key_Down), shift | Qt::Key_PageDown } << QString("four five\nsix") << 27;
}

void TestMemo::keysMoveTheCaretAndSelection()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QString, selected);
    QFETCH(int, caret);
    Reading reading(Lines);
    QVERIFY(reading.shown && reading.text);
    for (QKeyCombination key : keys)
        QTest::keyClick(reading.memo, key.key(), key.keyboardModifiers());

    QCOMPARE(reading.text->cursorPosition(), caret);
    int start = 0;
    int end = 0;
    reading.text->selection(0, &start, &end);
    QCOMPARE(reading.text->selectionCount(), selected.isEmpty() ? 0 : 1);
    QCOMPARE(QString(Lines).mid(start, end - start), selected);
}

// A word too long for a line breaks with no space: the end of each line is
// the next one's start. End stays on the line it is pressed on, Home then goes
// to that line's start, and assistive tools read the caret's line; the caret
// brought there from the next line stays on that line.
void TestMemo::endKeepsToItsLineAtABreakWithNoSpace()
{
    const QString word = QString("abcdefghij").repeated(12);
    Reading reading(ToText(word));
    QVERIFY(reading.shown && reading.text);
    const TReadingModel& model = reading.memo->Reading();
    QVERIFY(model.LineCount() > 1);
    const int wrap = model.Line(0).End;
    QCOMPARE(model.Line(1).Start, wrap);
    int start = 0;
    int end = 0;
    const auto caretLine = [&] {
        return reading.text->textAtOffset(
            reading.text->cursorPosition(), QAccessible::LineBoundary, &start, &end);
    };

    QTest::keyClick(reading.memo, Qt::Key_End);
    QCOMPARE(reading.text->cursorPosition(), wrap);
    QCOMPARE(caretLine(), word.left(wrap));
    QCOMPARE(start, 0);
    QTest::keyClick(reading.memo, Qt::Key_Home);
    QCOMPARE(reading.text->cursorPosition(), 0);

    QTest::keyClick(reading.memo, Qt::Key_Down);
    QTest::keyClick(reading.memo, Qt::Key_Home);
    QCOMPARE(reading.text->cursorPosition(), wrap);
    QCOMPARE(caretLine(), word.mid(wrap, model.Line(1).End - wrap));
    QTest::keyClick(reading.memo, Qt::Key_End, Qt::ShiftModifier);
    reading.text->selection(0, &start, &end);
    QCOMPARE((TSpan { start, end }), model.Line(1));
}

void TestMemo::copyTakesTheMessage_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<QString>("copied");
    QTest::newRow("nothing selected") << QList<QKeyCombination> {} << Message();
    QTest::newRow("a word selected")
        << QList { QKeyCombination(Qt::ControlModifier | Qt::Key_Right),
               QKeyCombination(Qt::ShiftModifier | Qt::ControlModifier | Qt::Key_Right) }
        << QString("marquee ");
}

void TestMemo::copyTakesTheMessage()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QString, copied);
    Reading reading;
    QVERIFY(reading.shown);
    for (QKeyCombination key : keys)
        QTest::keyClick(reading.memo, key.key(), key.keyboardModifiers());
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(reading.memo, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

int main(int argc, char* argv[])
{
    TestMemo test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_memo.moc"
