#pragma once

#include <optional>
#include <string>
#include <vector>

#include "overlay/ColorScheme.h"
#include "overlay/GhostFontDesign.h"
#include "overlay/GhostSuggestionLayout.h"
#include "overlay/SuggestionDisplayView.h"
#include "platform/Color.h"
#include "platform/PanelContent.h"

namespace quillora {

// The ghost text in its panel: the lines of a layout stacked without spacing, each indented
// from the leading edge (the right edge for right-to-left text, where the lines are
// right-aligned), at its ideal size. The painter takes the colour scheme from its palette.
struct GhostSuggestionView final : platform::PanelContent {
    // One line and where it stands: x and y from the view's top-left corner, y downwards.
    struct Row {
        SuggestionDisplayView view{};
        foundation::Rect frame{};

        bool operator==(const Row&) const = default;
    };

    ColorScheme colorScheme = ColorScheme::light;
    // The suggestion text as the overlay was given it, before the layout collapsed its blanks
    // and broke it into lines: the text an accept key takes its chunk from.
    std::string text{};
    GhostSuggestionLayout layout{};
    double fontSize = 0;
    // The user's ghost colour, if any.
    std::optional<platform::Color> customColor{};
    // Whether the last line may carry the accept hint.
    bool showsSuggestionHint = false;
    std::string acceptanceKeyLabel{};
    GhostFontDesign fontDesign = GhostFontDesign::system;

    bool operator==(const GhostSuggestionView&) const = default;

    // The custom colour, else an opaque grey of 0.65 in dark appearance and 0.45 in light.
    platform::Color resolvedGhostColor() const;
    // The view of one line: the hint only where the line and the view both allow it.
    SuggestionDisplayView row(const GhostSuggestionLayout::Line& line) const;
    // Every line's view and frame, top to bottom.
    std::vector<Row> rows(platform::TextMeasurer& measurer) const;

    // The widest indented line by the stacked lines' heights.
    foundation::Size idealSize(platform::TextMeasurer& measurer) const override;

    // The text, and the accept hint's label ("Press Tab to accept") while the hint is shown.
    std::string accessibleText() const override { return text; }
    std::string accessibleHint() const override;
};

// The opaque sRGB colour of six hexadecimal digits (either case), blanks and line breaks
// around them ignored; none for an absent text, a "#", or anything but six digits.
std::optional<platform::Color> sRGBColor(const std::optional<std::string>& hex);

}  // namespace quillora
