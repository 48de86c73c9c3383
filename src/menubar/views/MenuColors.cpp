#include "menubar/views/MenuColors.h"

#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "overlay/views/QtClickThroughPanels.h"

namespace quillora {

namespace {

QColor pick(const QPalette& palette, QColor light, QColor dark)
{
    return colorScheme(palette) == ColorScheme::dark ? dark : light;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

}  // namespace

QColor MenuColors::color(MenuColor name, const QPalette& palette)
{
    switch (name) {
    case MenuColor::accent: return palette.color(QPalette::Highlight);
    // Deep enough in the light scheme, and light enough in the dark one, for a word in the colour
    // to read on the cards and materials (3:1 at least).
    case MenuColor::green: return pick(palette, QColor(36, 138, 61), QColor(48, 209, 88));
    case MenuColor::orange: return pick(palette, QColor(196, 92, 0), QColor(255, 159, 10));
    case MenuColor::red: return pick(palette, QColor(215, 0, 21), QColor(255, 105, 97));
    case MenuColor::pink: return pick(palette, QColor(255, 45, 85), QColor(255, 55, 95));
    case MenuColor::label: return pick(palette, withAlpha(Qt::black, 0.85), withAlpha(Qt::white, 0.85));
    case MenuColor::secondaryLabel: return pick(palette, withAlpha(Qt::black, 0.50), withAlpha(Qt::white, 0.55));
    case MenuColor::tertiaryLabel: return pick(palette, withAlpha(Qt::black, 0.26), withAlpha(Qt::white, 0.25));
    case MenuColor::separator: return pick(palette, withAlpha(Qt::black, 0.10), withAlpha(Qt::white, 0.10));
    case MenuColor::windowBackground: return palette.color(QPalette::Window);
    }
    return palette.color(QPalette::WindowText);
}

QColor MenuColors::color(MenuColor name, const QPalette& palette, double opacity)
{
    const QColor base = color(name, palette);
    return withAlpha(base, base.alphaF() * opacity);
}

QColor MenuColors::color(MenuNamedColor name, const QPalette& palette, double opacity)
{
    switch (name) {
    case MenuNamedColor::white: return withAlpha(Qt::white, opacity);
    case MenuNamedColor::black: return withAlpha(Qt::black, opacity);
    case MenuNamedColor::accent: return color(MenuColor::accent, palette, opacity);
    case MenuNamedColor::clear: return Qt::transparent;
    case MenuNamedColor::separator: return color(MenuColor::separator, palette, opacity);
    case MenuNamedColor::pink: return color(MenuColor::pink, palette, opacity);
    case MenuNamedColor::label: return color(MenuColor::label, palette, opacity);
    case MenuNamedColor::secondaryLabel: return color(MenuColor::secondaryLabel, palette, opacity);
    case MenuNamedColor::tertiaryLabel: return color(MenuColor::tertiaryLabel, palette, opacity);
    case MenuNamedColor::green: return color(MenuColor::green, palette, opacity);
    case MenuNamedColor::orange: return color(MenuColor::orange, palette, opacity);
    case MenuNamedColor::windowBackground: return color(MenuColor::windowBackground, palette, opacity);
    }
    return withAlpha(Qt::black, opacity);
}

QColor MenuColors::color(MenuBarStatusColorRole role, const QPalette& palette)
{
    switch (role) {
    case MenuBarStatusColorRole::secondary: return color(MenuColor::secondaryLabel, palette);
    case MenuBarStatusColorRole::orange: return color(MenuColor::orange, palette);
    case MenuBarStatusColorRole::green: return color(MenuColor::green, palette);
    case MenuBarStatusColorRole::red: return color(MenuColor::red, palette);
    }
    return color(MenuColor::secondaryLabel, palette);
}

double MenuColors::opacity(const QPalette& palette, double light, double dark)
{
    return colorScheme(palette) == ColorScheme::dark ? dark : light;
}

namespace {

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(50, 50, 52);
    const QColor base(30, 30, 32);
    const QColor text(236, 236, 236);
    const QColor disabledText(128, 128, 128);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(44, 44, 46));
    palette.setColor(QPalette::ToolTipBase, QColor(60, 60, 62));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(66, 66, 68));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(90, 90, 92));
    palette.setColor(QPalette::Midlight, QColor(74, 74, 76));
    palette.setColor(QPalette::Mid, QColor(40, 40, 42));
    palette.setColor(QPalette::Dark, QColor(24, 24, 26));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(64, 156, 255));
    palette.setColor(QPalette::LinkVisited, QColor(170, 130, 255));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    return palette;
}

QPalette lightPalette()
{
    static QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QPalette palette = fusion->standardPalette();
    palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

}  // namespace

QPalette MenuColors::palette(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? darkPalette() : lightPalette();
}

}  // namespace quillora
