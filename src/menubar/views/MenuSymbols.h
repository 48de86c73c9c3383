#pragma once

#include <QColor>
#include <QImage>
#include <span>
#include <string_view>

class QPainter;
class QRectF;

namespace quillora {

// A shape drawn where the icon theme has no icon for a symbol, so no symbol is ever blank.
enum class SymbolShape { checkMark, cross, circle, dot };

// A symbol of the menu-bar and onboarding views and the freedesktop icon that draws it.
struct SymbolEntry {
    std::string_view symbol;
    std::string_view iconName;
    SymbolShape fallback;
};

// Symbols as icons of the freedesktop icon theme (Adwaita when the desktop's theme lacks one),
// tinted in one colour like the symbols they stand for.
struct MenuSymbols {
    // Every symbol name the views use.
    static std::span<const SymbolEntry> table();
    // The entry of the symbol; none for a name the table does not hold.
    static const SymbolEntry* find(std::string_view symbol);

    // The symbol tinted, `pointSize` points square, at the device pixel ratio; an unknown name
    // or an icon the theme lacks draws its shape (an unknown name a dot).
    static QImage image(std::string_view symbol, double pointSize, const QColor& tint, double devicePixelRatio);
    // The symbol centred in `rect` at `pointSize`, at the painter's device pixel ratio.
    static void paint(QPainter& painter, const QRectF& rect, std::string_view symbol, double pointSize,
                      const QColor& tint);
    // The drawn shape alone.
    static void paintShape(QPainter& painter, const QRectF& rect, SymbolShape shape, const QColor& tint);
};

}  // namespace quillora
