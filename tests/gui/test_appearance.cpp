#include "desktopsettings.h"
#include "palette.h"
#include "program.h"
#include "settings.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <cmath>

namespace {

QPalette LightStylePalette()
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    return fusion->standardPalette();
}

// A style's palette of light text on dark grey, as Adwaita-Dark's.
QPalette DarkStylePalette()
{
    QPalette palette(QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    return palette;
}

// What the program's palette is made of.
enum class Expected { Own, Dark, HighContrastDark, HighContrastLight };

// Each text role with the background it is drawn on.
const std::pair<QPalette::ColorRole, QPalette::ColorRole> TextOnBackground[] = {
    { QPalette::WindowText, QPalette::Window },
    { QPalette::Text, QPalette::Base },
    { QPalette::Text, QPalette::AlternateBase },
    { QPalette::PlaceholderText, QPalette::Base },
    { QPalette::ButtonText, QPalette::Button },
    { QPalette::HighlightedText, QPalette::Highlight },
    { QPalette::ToolTipText, QPalette::ToolTipBase },
    { QPalette::BrightText, QPalette::Dark },
    { QPalette::Link, QPalette::Base },
    { QPalette::LinkVisited, QPalette::Base },
};

// The text roles a disabled control draws its text in, with their backgrounds.
const std::pair<QPalette::ColorRole, QPalette::ColorRole> ControlTextOnBackground[] = {
    { QPalette::WindowText, QPalette::Window },
    { QPalette::Text, QPalette::Base },
    { QPalette::ButtonText, QPalette::Button },
};

struct DesktopPaletteCase {
    const char* name;
    QPalette palette;
    double least; // the contrast every text has against its background
};

// The palettes of the program's own, as a light style gets them.
QList<DesktopPaletteCase> DesktopPalettes()
{
    const QPalette light = LightStylePalette();
    return {
        { "dark", DesktopPalette(light, TColorScheme::Dark, TContrast::Normal), 4.5 },
        { "high contrast, dark", DesktopPalette(light, TColorScheme::Dark, TContrast::High), 7 },
        { "high contrast, light", DesktopPalette(light, TColorScheme::Light, TContrast::High), 7 },
    };
}

// The control whose frame is looked at.
enum class Control { Memo, Button };

} // namespace

Q_DECLARE_METATYPE(Setting)
Q_DECLARE_METATYPE(TColorScheme)
Q_DECLARE_METATYPE(TContrast)
Q_DECLARE_METATYPE(Expected)
Q_DECLARE_METATYPE(QPalette::ColorGroup)
Q_DECLARE_METATYPE(Control)

class TestAppearance : public QObject {
    Q_OBJECT

private slots:
    void newAnswerReplacesTheOldWhole();
    void contrastRatio_data();
    void contrastRatio();
    void palette_data();
    void palette();
    void everyTextStandsOut_data();
    void everyTextStandsOut();
    void disabledTextIsDimmed_data();
    void disabledTextIsDimmed();
    void windowsMenusAndBoxesFollowLive();
    void highContrastFramesControlsInTheirText_data();
    void highContrastFramesControlsInTheirText();
    void aboutFollowsTheSchemeUnderHighContrast_data();
    void aboutFollowsTheSchemeUnderHighContrast();
    void focusShowsInEveryStyle_data();
    void focusShowsInEveryStyle();
    void everyTextReadsInEveryStyle_data();
    void everyTextReadsInEveryStyle();
};

// A portal that starts again answers for itself: what the old one said and
// the new one does not is gone, for every setting; an answer that says the same
// again turns nothing.
void TestAppearance::newAnswerReplacesTheOldWhole()
{
    TApplication application("typewriter");
    TDesktopSettings desktop(nullptr);
    QSignalSpy motion(&desktop, &TDesktopSettings::MotionChanged);
    QSignalSpy appearance(&desktop, &TDesktopSettings::AppearanceChanged);
    const TDesktopSettings::Values all {
        { Appearance, { { "reduced-motion", 1u }, { "color-scheme", 1u } } },
        { GnomeAccessibility, { { "high-contrast", true } } },
    };
    desktop.TakeAll(all);
    QVERIFY(desktop.ReducedMotion());
    QCOMPARE(desktop.ColorScheme(), TColorScheme::Dark);
    QCOMPARE(desktop.Contrast(), TContrast::High);
    QCOMPARE(motion.size(), 1);
    QCOMPARE(appearance.size(), 1);

    desktop.TakeAll(all);
    QCOMPARE(motion.size(), 1);
    QCOMPARE(appearance.size(), 1);

    desktop.TakeAll({ { Gnome, { { "enable-animations", false } } } });
    QVERIFY(desktop.ReducedMotion());
    QCOMPARE(desktop.ColorScheme(), TColorScheme::NoPreference);
    QCOMPARE(desktop.Contrast(), TContrast::Normal);
    QCOMPARE(motion.size(), 1);
    QCOMPARE(appearance.size(), 2);

    desktop.TakeAll({});
    QVERIFY(!desktop.ReducedMotion());
    QCOMPARE(motion.size(), 2);
    QCOMPARE(appearance.size(), 2);
}

// Figures the Web Content Accessibility Guidelines give, which the ratio
// measures every other test by.
void TestAppearance::contrastRatio_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("the same") << QColor(0x76, 0x76, 0x76) << QColor(0x76, 0x76, 0x76) << 1.0;
    QTest::newRow("the least grey for 4.5:1 on white")
        << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    QTest::newRow("the least grey for 7:1 on white")
        << QColor(0x59, 0x59, 0x59) << QColor(Qt::white) << 7.0;
}

void TestAppearance::contrastRatio()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    QVERIFY2(std::abs(ContrastRatio(a, b) - ratio) < 0.01,
        qPrintable(QString::number(ContrastRatio(a, b))));
}

void TestAppearance::palette_data()
{
    QTest::addColumn<bool>("darkStyle");
    QTest::addColumn<TColorScheme>("scheme");
    QTest::addColumn<TContrast>("contrast");
    QTest::addColumn<Expected>("expected");

    using enum TColorScheme;
    using Expected::HighContrastDark, Expected::HighContrastLight, Expected::Own;
    const auto normal = TContrast::Normal;
    const auto high = TContrast::High;
    QTest::newRow("light style, no preference") << false << NoPreference << normal << Own;
    QTest::newRow("light style, prefer light") << false << Light << normal << Own;
    QTest::newRow("light style, prefer dark") << false << Dark << normal << Expected::Dark;
    QTest::newRow("dark style, no preference") << true << NoPreference << normal << Own;
    QTest::newRow("dark style, prefer light") << true << Light << normal << Own;
    QTest::newRow("dark style, prefer dark") << true << Dark << normal << Own;
    QTest::newRow("light style, high contrast")
        << false << NoPreference << high << HighContrastLight;
    QTest::newRow("light style, high contrast, light")
        << false << Light << high << HighContrastLight;
    QTest::newRow("light style, high contrast, dark") << false << Dark << high << HighContrastDark;
    QTest::newRow("dark style, high contrast") << true << NoPreference << high << HighContrastDark;
    QTest::newRow("dark style, high contrast, light") << true << Light << high << HighContrastLight;
    QTest::newRow("dark style, high contrast, dark") << true << Dark << high << HighContrastDark;
}

void TestAppearance::palette()
{
    QFETCH(bool, darkStyle);
    QFETCH(TColorScheme, scheme);
    QFETCH(TContrast, contrast);
    QFETCH(Expected, expected);

    const QPalette own = darkStyle ? DarkStylePalette() : LightStylePalette();
    const QPalette palette = DesktopPalette(own, scheme, contrast);
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    switch (expected) {
    case Expected::Own:
        // The style's own grounds and texts, which read already.
        for (const QPalette::ColorRole role : { QPalette::Window, QPalette::WindowText,
                 QPalette::Base, QPalette::Text, QPalette::Button, QPalette::ButtonText })
            QCOMPARE(palette.color(role), own.color(role));
        break;
    case Expected::Dark:
        QVERIFY(IsDark(palette));
        QVERIFY2(window.lightness() < 64, qPrintable(window.name()));
        QVERIFY2(palette.color(QPalette::Base).lightness() < 64,
            qPrintable(palette.color(QPalette::Base).name()));
        break;
    case Expected::HighContrastDark:
    case Expected::HighContrastLight: {
        const bool dark = expected == Expected::HighContrastDark;
        QCOMPARE(window, dark ? QColor(Qt::black) : QColor(Qt::white));
        QCOMPARE(text, dark ? QColor(Qt::white) : QColor(Qt::black));
        QCOMPARE(palette.color(QPalette::Base), window);
        QCOMPARE(palette.color(QPalette::Button), window);
        // Frames are drawn in the text colour; the shadow, the colour of
        // window frames and of the About window, is the window's.
        for (const QPalette::ColorRole frame :
            { QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark })
            QCOMPARE(palette.color(frame), text);
        QCOMPARE(palette.color(QPalette::Shadow), window);
        break;
    }
    }
}

// Every text role against its background, in every group: at least 4.5:1 in
// the dark palette and 7:1 under high contrast; the selection stands out from
// the text box's background by at least 3:1, as a control's edge must.
void TestAppearance::everyTextStandsOut_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QPalette::ColorGroup>("group");
    QTest::addColumn<double>("least");

    const std::pair<const char*, QPalette::ColorGroup> groups[] = { { "active", QPalette::Active },
        { "inactive", QPalette::Inactive }, { "disabled", QPalette::Disabled } };
    for (const DesktopPaletteCase& palette : DesktopPalettes())
        for (const auto& [name, group] : groups)
            QTest::addRow("%s, %s", palette.name, name)
                << palette.palette << group << palette.least;
}

void TestAppearance::everyTextStandsOut()
{
    QFETCH(QPalette, palette);
    QFETCH(QPalette::ColorGroup, group);
    QFETCH(double, least);

    for (const auto& [text, background] : TextOnBackground) {
        const double ratio
            = ContrastRatio(palette.color(group, text), palette.color(group, background));
        QVERIFY2(ratio >= least,
            qPrintable(
                QString("%1 on %2: %3:1")
                    .arg(palette.color(group, text).name(), palette.color(group, background).name())
                    .arg(ratio, 0, 'f', 2)));
    }
    const double selection = ContrastRatio(
        palette.color(group, QPalette::Highlight), palette.color(group, QPalette::Base));
    QVERIFY2(selection >= 3, qPrintable(QString::number(selection)));
}

void TestAppearance::disabledTextIsDimmed_data()
{
    QTest::addColumn<QPalette>("palette");
    for (const DesktopPaletteCase& palette : DesktopPalettes())
        QTest::newRow(palette.name) << palette.palette;
}

// A disabled control's text stands out less than an enabled one's from the
// same background, so that it is seen to be disabled.
void TestAppearance::disabledTextIsDimmed()
{
    QFETCH(QPalette, palette);

    for (const auto& [text, background] : ControlTextOnBackground) {
        const QColor ground = palette.color(QPalette::Disabled, background);
        const QColor active = palette.color(QPalette::Active, text);
        const QColor disabled = palette.color(QPalette::Disabled, text);
        const double activeRatio = ContrastRatio(active, ground);
        const double disabledRatio = ContrastRatio(disabled, ground);
        QVERIFY2(disabledRatio < activeRatio,
            qPrintable(QString("%1 disabled, %2 active, on %3: %4:1, %5:1")
                           .arg(disabled.name(), active.name(), ground.name())
                           .arg(disabledRatio, 0, 'f', 2)
                           .arg(activeRatio, 0, 'f', 2)));
    }
}

// Whether the program's windows, its memo, its menu and an error box show the
// palette, and the described colours are the palette's.
bool Shows(const QPalette& palette, QMessageBox* box)
{
    const auto window = [](QWidget* widget) { return widget->palette().color(QPalette::Window); };
    QMenu* dropDown = Form1->About1->Action()->menu();
    return QApplication::palette() == palette
        && ColorOf(clBtnFace) == palette.color(QPalette::Button)
        && ColorOf(clWindowText) == palette.color(QPalette::WindowText)
        && ColorOf(clWindowFrame) == palette.color(QPalette::Shadow)
        && window(Form1) == palette.color(QPalette::Button)
        && Form1->palette().color(QPalette::WindowText) == palette.color(QPalette::WindowText)
        && window(Form2) == palette.color(QPalette::Shadow)
        && Form1->Memo1->palette().color(QPalette::Base) == palette.color(QPalette::Base)
        && Form1->Memo1->palette().color(QPalette::Text) == palette.color(QPalette::Text)
        && Form1->Memo1->palette().color(QPalette::Highlight) == palette.color(QPalette::Highlight)
        && Form2->Button1->palette().color(QPalette::Button) == palette.color(QPalette::Button)
        && Form2->Button1->palette().color(QPalette::ButtonText)
        == palette.color(QPalette::ButtonText)
        && dropDown && window(dropDown) == palette.color(QPalette::Window)
        && window(box) == palette.color(QPalette::Window)
        && box->palette().color(QPalette::WindowText) == palette.color(QPalette::WindowText);
}

// The palette follows the desktop live, both ways, while an error box is open:
// each turn is taken, and what shows checked, from inside the box's event loop.
void TestAppearance::windowsMenusAndBoxesFollowLive()
{
    Program program;
    const QPalette own = QApplication::palette();
    QVERIFY(!IsDark(own));
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    QVERIFY(QFile::remove(program.pictures.Path("pic1.bmp")));
    QVERIFY(QFile::remove(program.pictures.Path("pic2.bmp")));

    const struct {
        const char* name;
        Setting setting;
        QPalette expected;
    } turns[] = {
        { "prefer dark", PreferDark, DesktopPalette(own, TColorScheme::Dark, TContrast::Normal) },
        { "and high contrast", GnomeHighContrast,
            DesktopPalette(own, TColorScheme::Dark, TContrast::High) },
        { "prefer light", PreferLight, DesktopPalette(own, TColorScheme::Light, TContrast::High) },
        { "normal contrast", GnomeNormalContrast, own },
        { "prefer dark again", PreferDark,
            DesktopPalette(own, TColorScheme::Dark, TContrast::Normal) },
        { "no preference", NoScheme, own },
    };
    std::size_t done = 0;
    bool taken = false;
    QStringList wrong;
    const bool finished = WaitFor(
        [&] {
            const QList<QMessageBox*> open = OpenBoxes();
            if (open.isEmpty())
                return false;
            if (done == std::size(turns)) {
                open.front()->reject();
                return true;
            }
            const auto& turn = turns[done];
            if (!taken) {
                Application->Settings()->Take(
                    turn.setting.group, turn.setting.key, turn.setting.value);
                taken = true;
                return false;
            }
            if (!Shows(turn.expected, open.front()))
                wrong << turn.name;
            taken = false;
            ++done;
            return false;
        },
        20000);
    QVERIFY(finished);
    QCOMPARE(wrong, QStringList());
}

void TestAppearance::highContrastFramesControlsInTheirText_data()
{
    QTest::addColumn<Control>("control");
    QTest::newRow("memo") << Control::Memo;
    QTest::newRow("button") << Control::Button;
}

// Under high contrast a control's frame is drawn in its text colour whatever
// the style shades it from, one pixel wide, with the focus and without; its
// ground is untouched inside.
void TestAppearance::highContrastFramesControlsInTheirText()
{
    QFETCH(Control, control);
    Program program;
    Form1->Show();
    QVERIFY(WaitActive(Form1));
    for (const Setting& setting : { PreferDark, GnomeHighContrast })
        Application->Settings()->Take(setting.group, setting.key, setting.value);
    const bool memo = control == Control::Memo;
    QWidget* widget = memo ? static_cast<QWidget*>(Form1->Memo1) : Form1->Button1;
    QWidget* other = memo ? static_cast<QWidget*>(Form1->Button1) : Form1->Memo1;
    const QPalette::ColorRole text = memo ? QPalette::Text : QPalette::ButtonText;
    QTRY_COMPARE_WITH_TIMEOUT(widget->palette().color(text), QColor(Qt::white), 10000);
    const QColor ink = widget->palette().color(text);
    const QColor ground = widget->palette().color(memo ? QPalette::Base : QPalette::Button);
    // The middle of each edge, clear of the corners a style may round and of
    // the button's label.
    const auto edge = [widget](int inset) {
        const QImage shot = widget->grab().toImage();
        const QPoint points[] = { { shot.width() / 4, inset }, { inset, shot.height() / 2 },
            { shot.width() / 4, shot.height() - 1 - inset },
            { shot.width() - 1 - inset, shot.height() / 2 } };
        QList<QColor> colors;
        for (const QPoint& point : points)
            colors << shot.pixelColor(point);
        return colors;
    };
    const QList<QColor> inked(4, ink);
    other->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(!widget->hasFocus(), 10000);
    QCOMPARE(edge(0), inked);
    QCOMPARE(edge(3), QList<QColor>(4, ground));
    widget->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(widget->hasFocus(), 10000);
    QCOMPARE(edge(0), inked);
}

void TestAppearance::aboutFollowsTheSchemeUnderHighContrast_data()
{
    QTest::addColumn<Setting>("scheme");
    QTest::addColumn<QColor>("ground");
    QTest::newRow("dark") << PreferDark << QColor(Qt::black);
    QTest::newRow("light") << PreferLight << QColor(Qt::white);
}

// The About window, in the colour of window frames, is dark under dark high
// contrast and light under light, as the main window is.
void TestAppearance::aboutFollowsTheSchemeUnderHighContrast()
{
    QFETCH(Setting, scheme);
    QFETCH(QColor, ground);
    Program program;
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    for (const Setting& setting : { scheme, GnomeHighContrast })
        Application->Settings()->Take(setting.group, setting.key, setting.value);
    const auto shown
        = [](TForm* form) { return form->Client()->grab().toImage().pixelColor(2, 2); };
    QTRY_COMPARE_WITH_TIMEOUT(shown(Form2), ground, 10000);
    QCOMPARE(shown(Form1), ground);
}

namespace {

// How far in from a control's edge its focus is looked for.
constexpr int FocusDepth = 6;

// How a control's focus shows between two pictures of it, without the focus
// and with it: the share of the positions along its edge where a pixel at most
// FocusDepth in from there changes by 3:1 or more, and the least change at the
// positions where one does.
struct FocusShown {
    double covered = 0;
    double least = 0;
};

FocusShown FocusBetween(const QImage& without, const QImage& with)
{
    const int width = without.width();
    const int height = without.height();
    // Each position along the edge, with the step inward from it.
    QList<std::pair<QPoint, QPoint>> edge;
    for (int x = 0; x < width; ++x)
        edge << std::pair { QPoint(x, 0), QPoint(0, 1) }
             << std::pair { QPoint(x, height - 1), QPoint(0, -1) };
    for (int y = 0; y < height; ++y)
        edge << std::pair { QPoint(0, y), QPoint(1, 0) }
             << std::pair { QPoint(width - 1, y), QPoint(-1, 0) };
    int covered = 0;
    double least = 21;
    for (const auto& [start, inward] : edge) {
        double most = 1;
        for (int depth = 0; depth < FocusDepth; ++depth) {
            const QPoint at = start + depth * inward;
            most = std::max(most, ContrastRatio(without.pixelColor(at), with.pixelColor(at)));
        }
        if (most >= 3) {
            ++covered;
            least = std::min(least, most);
        }
    }
    return { static_cast<double>(covered) / static_cast<double>(edge.size()), covered ? least : 0 };
}

} // namespace

namespace {

// Every style the tests know, in every look: its own, under a dark scheme, and
// under high contrast, dark and light.
void StylesAndLooks()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QList<Setting>>("settings");
    for (const char* style : { "Fusion", "Windows", "Adwaita", "Adwaita-Dark" }) {
        QTest::addRow("%s", style) << style << QList<Setting> {};
        QTest::addRow("%s, dark", style) << style << QList { PreferDark };
        QTest::addRow("%s, high contrast, dark", style)
            << style << QList { PreferDark, GnomeHighContrast };
        QTest::addRow("%s, high contrast, light", style)
            << style << QList { PreferLight, GnomeHighContrast };
    }
}

// Gives the program a row's style and desktop settings; whether the style is
// installed.
bool TakeLook(const QString& style, const QList<Setting>& settings)
{
    if (!QApplication::setStyle(style))
        return false;
    for (const Setting& setting : settings)
        Application->Settings()->Take(setting.group, setting.key, setting.value);
    return true;
}

} // namespace

void TestAppearance::focusShowsInEveryStyle_data()
{
    StylesAndLooks();
}

// Each control that takes the focus shows it, as the Web Content Accessibility
// Guidelines measure a focus indicator: the same pixels with the focus and
// without differ by 3:1 or more, here along at least half the control's edge.
// The memo and Exit lose the focus to each other; Close, the About window's
// one control, loses it with its window.
void TestAppearance::focusShowsInEveryStyle()
{
    QFETCH(QString, style);
    QFETCH(QList<Setting>, settings);
    Program program;
    QVERIFY2(TakeLook(style, settings), qPrintable(style + " is not installed"));
    Form1->Show();
    QVERIFY(WaitActive(Form1));
    const auto grab = [](QWidget* widget, bool focused) {
        const bool reached = QTest::qWaitFor([&] { return widget->hasFocus() == focused; }, 10000);
        return reached ? widget->grab().toImage() : QImage();
    };
    const auto check = [](const char* name, const QImage& without, const QImage& with) {
        if (without.isNull() || with.isNull())
            return QString(name) + " did not take or leave the focus";
        const FocusShown shown = FocusBetween(without, with);
        qInfo("%s: %.0f %% of the edge, at least %.2f:1", name, 100 * shown.covered, shown.least);
        return shown.covered >= 0.5
            ? QString()
            : QString("%1's focus shows along %2 % of its edge").arg(name).arg(100 * shown.covered);
    };
    QStringList faults;
    Form1->Button1->setFocus();
    const QImage memoWithout = grab(Form1->Memo1, false);
    Form1->Memo1->setFocus();
    const QImage memoWith = grab(Form1->Memo1, true);
    const QImage exitWithout = grab(Form1->Button1, false);
    Form1->Button1->setFocus();
    const QImage exitWith = grab(Form1->Button1, true);
    faults << check("memo", memoWithout, memoWith) << check("Exit", exitWithout, exitWith);

    Form1->Creator1->Action()->trigger();
    QVERIFY(WaitActive(Form2));
    const QImage closeWith = grab(Form2->Button1, true);
    Form1->activateWindow();
    QVERIFY(WaitActive(Form1));
    const QImage closeWithout = grab(Form2->Button1, false);
    faults << check("Close", closeWithout, closeWith);
    faults.removeAll(QString());
    QCOMPARE(faults, QStringList());
}

namespace {

// How a text reads on what is behind it, told from a picture of an area that
// holds it with a margin: the ground is the area's commonest colour, and the
// text its pixel that stands out from that the most, of those in no colour of
// the area's edge, which a frame, a margin or the ground around a highlight
// may have. A glyph's edges are blended with the ground, but its stems are
// drawn whole in the text's colour.
struct Legibility {
    QColor ink;
    QColor ground;
    double ratio = 1;
};

Legibility Measure(const QImage& shot, const QRect& area)
{
    const QRect inside = area & shot.rect();
    QHash<QRgb, int> counts;
    QSet<QRgb> edge;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y) | 0xff000000;
            ++counts[pixel];
            if (y == inside.top() || y == inside.bottom() || x == inside.left()
                || x == inside.right())
                edge.insert(pixel);
        }
    Legibility legibility;
    int most = 0;
    for (auto count = counts.cbegin(); count != counts.cend(); ++count)
        if (count.value() > most) {
            most = count.value();
            legibility.ground = QColor(count.key());
        }
    for (auto count = counts.cbegin(); count != counts.cend(); ++count) {
        const double ratio = ContrastRatio(QColor(count.key()), legibility.ground);
        if (!edge.contains(count.key()) && ratio > legibility.ratio) {
            legibility.ratio = ratio;
            legibility.ink = QColor(count.key());
        }
    }
    return legibility;
}

// The area of a control's text inside the frame and the focus ring the styles
// and the program draw round it.
QRect InsideFrame(const QWidget* control)
{
    constexpr int frameAndRing = 5;
    return control->rect().adjusted(frameAndRing, frameAndRing, -frameAndRing, -frameAndRing);
}

// What the program's texts are measured against.
constexpr double TextContrast = 4.5;

} // namespace

void TestAppearance::everyTextReadsInEveryStyle_data()
{
    StylesAndLooks();
}

// Every text the program shows reads at 4.5:1 or more against what is drawn
// behind it, as the pixels show it: the memo's, selected and not, the buttons',
// the menu bar's item as it is, under the pointer, chosen from the keyboard
// and open, the drop-down's as it is and highlighted, and an error box's two
// lines and its button.
void TestAppearance::everyTextReadsInEveryStyle()
{
    QFETCH(QString, style);
    QFETCH(QList<Setting>, settings);
    Program program;
    QVERIFY2(TakeLook(style, settings), qPrintable(style + " is not installed"));
    Form1->Timer1->SetEnabled(false);
    Form1->Timer2->SetEnabled(false);
    Form1->Show();
    QVERIFY(WaitActive(Form1));

    QStringList figures;
    QStringList faults;
    const auto note = [&](const QString& name, const QImage& shot, const QRect& area) {
        const Legibility read = Measure(shot, area);
        const QString figure = QString("%1: %2 on %3, %4:1")
                                   .arg(name, read.ink.name(), read.ground.name())
                                   .arg(read.ratio, 0, 'f', 2);
        figures << figure;
        if (read.ratio < TextContrast)
            faults << figure;
    };
    const auto shot = [](QWidget* widget) { return widget->grab().toImage(); };

    TMemo* memo = Form1->Memo1;
    memo->SetText(ToText(memo->Reading().Text()));
    Form1->Button1->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(Form1->Button1->hasFocus(), 10000);
    note("memo", shot(memo), InsideFrame(memo));
    const QPoint origin = memo->ReadingOrigin();
    QRectF word;
    for (int offset = 0; offset < 8; ++offset)
        word |= memo->Reading().CharacterRect(offset).translated(origin);
    memo->Select(0, 8);
    note("memo's selection", shot(memo), word.toAlignedRect());
    memo->Select(0, 0);
    memo->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(memo->hasFocus(), 10000);
    note("Exit", shot(Form1->Button1), InsideFrame(Form1->Button1));

    QMenuBar* bar = Form1->MainMenu1;
    QAction* about = Form1->About1->Action();
    QMenu* dropDown = about->menu();
    QAction* creator = Form1->Creator1->Action();
    note("About", shot(bar), bar->actionGeometry(about));
    const auto point = [bar](const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
            Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &move);
    };
    point(bar->actionGeometry(about).center());
    QTRY_COMPARE_WITH_TIMEOUT(bar->activeAction(), about, 10000);
    note("About, under the pointer", shot(bar), bar->actionGeometry(about));
    point(bar->rect().bottomRight());
    QTest::keyClick(Form1, Qt::Key_F10);
    QTRY_VERIFY_WITH_TIMEOUT(bar->hasFocus() && bar->activeAction() == about, 10000);
    note("About, chosen from the keyboard", shot(bar), bar->actionGeometry(about));
    QTest::keyClick(bar, Qt::Key_Escape);
    bar->setActiveAction(about);
    QTRY_VERIFY_WITH_TIMEOUT(dropDown->isVisible(), 10000);
    note("About, open", shot(bar), bar->actionGeometry(about));
    dropDown->setActiveAction(nullptr);
    note("Creator", shot(dropDown), dropDown->actionGeometry(creator));
    dropDown->setActiveAction(creator);
    note("Creator, highlighted", shot(dropDown), dropDown->actionGeometry(creator));
    dropDown->hide();
    QTRY_VERIFY_WITH_TIMEOUT(!dropDown->isVisible(), 10000);

    creator->trigger();
    QVERIFY(WaitActive(Form2));
    Form1->activateWindow();
    QVERIFY(WaitActive(Form1));
    note("Close", shot(Form2->Button1), InsideFrame(Form2->Button1));

    QVERIFY(QFile::remove(program.pictures.Path("pic1.bmp")));
    QVERIFY(QFile::remove(program.pictures.Path("pic2.bmp")));
    Form2->Timer1->SetEnabled(true);
    QVERIFY(WaitFor(
        [&] {
            const QList<QMessageBox*> open = OpenBoxes();
            if (open.isEmpty() || !open.front()->isVisible())
                return false;
            QMessageBox* box = open.front();
            const QImage boxShot = shot(box);
            for (QLabel* label : box->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    note("box, " + label->text(), boxShot,
                        QRect(label->mapTo(box, QPoint()), label->size()).adjusted(-2, -2, 2, 2));
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            note("box, OK", shot(ok), InsideFrame(ok));
            box->reject();
            return true;
        },
        20000));
    qInfo("%s", qPrintable(figures.join("\n")));
    QCOMPARE(faults, QStringList());
}

int main(int argc, char* argv[])
{
    TestAppearance test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_appearance.moc"
