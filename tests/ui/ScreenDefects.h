#pragma once

#include <QImage>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace quillora::testing {

// A fault a person would see on a window's picture, found by looking at its widgets and at the
// pixels they were painted with.
struct ScreenDefect {
    enum class Kind {
        // A widget painted black all over (a view that failed to paint).
        allBlack,
        // A text that does not fit its widget: cut off, or shortened with an ellipsis.
        cutText,
        // A text or a symbol that hardly stands out from what lies behind it.
        lowContrast,
        // A word of another desktop (a Mac's menu bar, key glyphs, settings) in a shown text.
        platformWord,
    };

    Kind kind;
    // Where: the widget's class and object name, or its text.
    std::string where;
    // What was seen, with the measured figures.
    std::string what;
};

std::string_view name(ScreenDefect::Kind kind);
std::string describe(const std::vector<ScreenDefect>& defects);

// What text and symbols must reach against what lies behind them (WCAG's ratio): enabled text
// at least 3:1, symbols of buttons at least 2.5:1. Disabled controls are left out.
inline constexpr double minimumTextContrast = 3.0;
inline constexpr double minimumSymbolContrast = 2.5;

// The words that belong to another desktop, matched as whole words ignoring case; the key
// glyphs match anywhere.
const std::vector<std::string>& foreignPlatformWords();
// The foreign words in `text`.
std::vector<std::string> foreignPlatformWordsIn(std::string_view text);

// The picture of a shown top-level widget as the window system got it (its backing store), at
// the window's device pixel ratio.
QImage windowPicture(QWidget& window);

// Every visible widget of `window` looked at on `picture` (the window's picture): black areas,
// texts that do not fit, low contrast of texts and of the buttons' symbols.
std::vector<ScreenDefect> visualDefects(QWidget& window, const QImage& picture);
// The texts the widgets of `window` show or offer (labels, buttons, tooltips, titles, menus,
// list and combo items, placeholders), checked for foreign words.
std::vector<ScreenDefect> wordDefects(QWidget& window);

// WCAG's contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

}  // namespace quillora::testing
