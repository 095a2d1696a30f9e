#include "palette.h"

#include <QApplication>
#include <QColor>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

struct Colors {
    // The same in the active and the inactive window, so that the memo's
    // selection looks alike whether or not the box has the focus.
    std::vector<std::pair<QPalette::ColorRole, QColor>> normal;
    std::vector<std::pair<QPalette::ColorRole, QColor>> disabled;
};

// Greys chosen for their ratios: the text's #f0f0f0 is 12:1 on the window's
// #2d2d2d and 9.7:1 on the button's #3c3c3c, the lightest ground; a disabled
// text's #b0b0b0 is 5.1:1 there. White on the highlight's #2a6fc9 is 5:1, and
// the highlight stands 3.3:1 from the text box's #1e1e1e.
const Colors DarkColors {
    .normal = {
        { QPalette::Window, QColor(0x2d, 0x2d, 0x2d) },
        { QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0) },
        { QPalette::Base, QColor(0x1e, 0x1e, 0x1e) },
        { QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a) },
        { QPalette::Text, QColor(0xf0, 0xf0, 0xf0) },
        { QPalette::PlaceholderText, QColor(0xb0, 0xb0, 0xb0) },
        { QPalette::Button, QColor(0x3c, 0x3c, 0x3c) },
        { QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0) },
        { QPalette::BrightText, QColor(0xff, 0xff, 0xff) },
        { QPalette::ToolTipBase, QColor(0x3c, 0x3c, 0x3c) },
        { QPalette::ToolTipText, QColor(0xf0, 0xf0, 0xf0) },
        { QPalette::Light, QColor(0x5a, 0x5a, 0x5a) },
        { QPalette::Midlight, QColor(0x4a, 0x4a, 0x4a) },
        { QPalette::Mid, QColor(0x32, 0x32, 0x32) },
        { QPalette::Dark, QColor(0x1a, 0x1a, 0x1a) },
        { QPalette::Shadow, QColor(0x0f, 0x0f, 0x0f) },
        { QPalette::Highlight, QColor(0x2a, 0x6f, 0xc9) },
        { QPalette::HighlightedText, QColor(0xff, 0xff, 0xff) },
        { QPalette::Link, QColor(0x8a, 0xb4, 0xf8) },
        { QPalette::LinkVisited, QColor(0xc5, 0x8a, 0xf9) },
    },
    .disabled = {
        { QPalette::WindowText, QColor(0xb0, 0xb0, 0xb0) },
        { QPalette::Text, QColor(0xb0, 0xb0, 0xb0) },
        { QPalette::ButtonText, QColor(0xb0, 0xb0, 0xb0) },
    },
};

// Black and white, frames in the text colour and the selection inverted; a
// disabled text is grey at 8:1. The shadow, which is the colour of window
// frames, takes the ground: a window in that colour follows the scheme, dark
// under a dark one, rather than glaring in the text colour.
Colors HighContrastColors(const QColor& ground, const QColor& ink, const QColor& dimmed)
{
    Colors colors;
    for (const QPalette::ColorRole role : { QPalette::Window, QPalette::Base,
             QPalette::AlternateBase, QPalette::Button, QPalette::ToolTipBase,
             QPalette::HighlightedText, QPalette::BrightText, QPalette::Shadow })
        colors.normal.emplace_back(role, ground);
    for (const QPalette::ColorRole role :
        { QPalette::WindowText, QPalette::Text, QPalette::PlaceholderText, QPalette::ButtonText,
            QPalette::ToolTipText, QPalette::Light, QPalette::Midlight, QPalette::Mid,
            QPalette::Dark, QPalette::Highlight, QPalette::Link, QPalette::LinkVisited })
        colors.normal.emplace_back(role, ink);
    for (const QPalette::ColorRole role :
        { QPalette::WindowText, QPalette::Text, QPalette::PlaceholderText, QPalette::ButtonText })
        colors.disabled.emplace_back(role, dimmed);
    return colors;
}

QPalette PaletteOf(const Colors& colors)
{
    QPalette palette;
    for (const auto& [role, color] : colors.normal)
        palette.setColor(role, color);
    for (const auto& [role, color] : colors.disabled)
        palette.setColor(QPalette::Disabled, role, color);
    return palette;
}

} // namespace

QColor ColorOf(TColor color)
{
    const QPalette palette = QApplication::palette();
    switch (color) {
    case clBtnFace:
        return palette.color(QPalette::Button);
    case clWindowText:
        return palette.color(QPalette::WindowText);
    case clWindowFrame:
        return palette.color(QPalette::Shadow);
    }
    return {};
}

bool IsDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness()
        < palette.color(QPalette::WindowText).lightness();
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& color) {
        const auto linear = [](double channel) {
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF())
            + 0.0722 * linear(color.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

// The contrast every text of a palette has against its ground, but for a
// disabled control's; a colour moved to reach it is moved a little further,
// as styles shade their grounds from the palette's and blend a glyph's edges.
constexpr double TextContrast = 4.5;
constexpr double MovedContrast = 5;

// Each text role with the ground it is drawn on. A selection keeps its text's
// colour and moves its ground, so that it stays the colour the style chose for
// selected text; a link is written on a window as well as in a text box.
struct TextOnGround {
    QPalette::ColorRole text;
    QPalette::ColorRole ground;
    bool groundMoves = false;
};
const TextOnGround TextsOnGrounds[] = {
    { QPalette::WindowText, QPalette::Window },
    { QPalette::Text, QPalette::Base },
    { QPalette::Text, QPalette::AlternateBase },
    { QPalette::ButtonText, QPalette::Button },
    { QPalette::ToolTipText, QPalette::ToolTipBase },
    { QPalette::HighlightedText, QPalette::Highlight, true },
    { QPalette::Link, QPalette::Base },
    { QPalette::Link, QPalette::Window },
    { QPalette::LinkVisited, QPalette::Base },
    { QPalette::LinkVisited, QPalette::Window },
};

// The colour moved away from another, toward black from a light one and toward
// white from a dark one, by as little as reaches the contrast.
QColor AwayFrom(const QColor& color, const QColor& other, double least)
{
    const QColor end = ContrastRatio(other, Qt::black) > ContrastRatio(other, Qt::white)
        ? QColor(Qt::black)
        : QColor(Qt::white);
    constexpr int Steps = 20;
    QColor moved = color;
    for (int step = 1; step <= Steps && ContrastRatio(moved, other) < least; ++step) {
        const double share = static_cast<double>(step) / Steps;
        moved = QColor::fromRgbF(
            static_cast<float>(color.redF() + (end.redF() - color.redF()) * share),
            static_cast<float>(color.greenF() + (end.greenF() - color.greenF()) * share),
            static_cast<float>(color.blueF() + (end.blueF() - color.blueF()) * share));
    }
    return moved;
}

// A style's palette may fall short (Fusion's and Adwaita's white on their
// selection's blue read at 3.7:1, Adwaita's texts in an inactive window at
// 2.7:1): each text of an active or an inactive window that does is moved,
// or its selection's ground, until it reads.
QPalette Legible(QPalette palette)
{
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
        for (const TextOnGround& pair : TextsOnGrounds) {
            const QColor text = palette.color(group, pair.text);
            const QColor ground = palette.color(group, pair.ground);
            if (ContrastRatio(text, ground) >= TextContrast)
                continue;
            if (pair.groundMoves)
                palette.setColor(group, pair.ground, AwayFrom(ground, text, MovedContrast));
            else
                palette.setColor(group, pair.text, AwayFrom(text, ground, MovedContrast));
        }
    return palette;
}

} // namespace

QPalette DesktopPalette(const QPalette& own, TColorScheme scheme, TContrast contrast)
{
    const bool dark
        = scheme == TColorScheme::Dark || (scheme == TColorScheme::NoPreference && IsDark(own));
    if (contrast == TContrast::High)
        return dark ? PaletteOf(HighContrastColors(Qt::black, Qt::white, QColor(0xa0, 0xa0, 0xa0)))
                    : PaletteOf(HighContrastColors(Qt::white, Qt::black, QColor(0x50, 0x50, 0x50)));
    if (dark && !IsDark(own))
        return PaletteOf(DarkColors);
    return Legible(own);
}

namespace {

void DrawRing(QPainter& painter, const QColor& color, const QRect& rect, int lines)
{
    painter.save();
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    for (int inset = 0; inset < lines; ++inset)
        painter.drawRect(rect.adjusted(inset, inset, -1 - inset, -1 - inset));
    painter.restore();
}

} // namespace

void DrawContrastFrame(
    QPainter& painter, const QPalette& palette, QPalette::ColorRole text, const QRect& rect)
{
    const QColor ink = palette.color(text);
    if (palette.color(QPalette::Light) == ink && palette.color(QPalette::Dark) == ink)
        DrawRing(painter, ink, rect, 1);
}

void DrawFocusRing(
    QPainter& painter, const QPalette& palette, QPalette::ColorRole text, const QRect& rect)
{
    DrawRing(painter, palette.color(text), rect, FocusRingWidth);
}
