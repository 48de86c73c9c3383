#pragma once

#include <string>
#include <vector>

#include "foundation/Geometry.h"
#include "overlay/GhostFontDesign.h"
#include "platform/Color.h"
#include "platform/Font.h"
#include "platform/TextMeasurer.h"

namespace quillora {

// The keycap that names the accept key after the last line of ghost text: the glyph in a
// small semibold rounded font, padded, inside a thin rounded border.
struct AcceptanceKeycap {
    static constexpr double textOpacity = 0.85;
    static constexpr double borderOpacity = 0.55;
    static constexpr double borderWidth = 1;
    static constexpr double cornerRadius = 3;
    static constexpr double verticalPadding = 1;

    // Drawn verbatim.
    std::string glyph{};
    platform::Font font{};
    platform::Color textColor{};
    platform::Color borderColor{};
    // On the left and on the right.
    double horizontalPadding = 0;
    std::string accessibilityLabel{};

    bool operator==(const AcceptanceKeycap&) const = default;

    // The padded glyph, in points.
    foundation::Size idealSize(platform::TextMeasurer& measurer) const;
    // Points from the keycap's top to the glyph's baseline.
    double baseline(platform::TextMeasurer& measurer) const;
};

// One line of ghost text and, when it carries the hint, the keycap: after the text, a blank
// apart, in left-to-right writing; before it in right-to-left writing. The pieces stand on a
// common baseline at their ideal sizes.
struct SuggestionDisplayView {
    // One piece of the line, left to right.
    struct Piece {
        enum class Kind { text, spacer, keycap };

        Kind kind = Kind::text;
        // From the line's left edge, in points.
        double x = 0;
        double width = 0;

        bool operator==(const Piece&) const = default;
    };

    // Where the pieces stand: their x from the line's left edge, and the baseline from its top.
    struct Arrangement {
        std::vector<Piece> pieces{};
        double baseline = 0;
        foundation::Size size{};

        bool operator==(const Arrangement&) const = default;
    };

    std::string text{};
    double fontSize = 0;
    platform::Color ghostColor{};
    bool showsHint = false;
    bool isRightToLeft = false;
    std::string acceptanceKeyLabel{};
    GhostFontDesign fontDesign = GhostFontDesign::system;

    bool operator==(const SuggestionDisplayView&) const = default;

    // The font of the line text and of the blank between it and the keycap: the system font
    // of fontSize, monospaced for the monospaced design, regular weight.
    platform::Font textFont() const;
    // The keycap's text: "⇥" for a label containing "tab", "␣" for "space", "↩" for "return"
    // or "enter" (tested in that order, ignoring case), else the label upper-cased.
    std::string acceptanceKeyGlyph() const;
    // The keycap: the glyph in the semibold rounded system font of max(0.72 × fontSize, 10),
    // the ghost colour at 0.85 opacity, max(0.22 × fontSize, 3) points of padding on each
    // side, a border of the ghost colour at 0.55 opacity, and the label "Press <label> to
    // accept".
    AcceptanceKeycap acceptanceHint() const;

    Arrangement arrangement(platform::TextMeasurer& measurer) const;
    foundation::Size idealSize(platform::TextMeasurer& measurer) const { return arrangement(measurer).size; }
};

// The label's keycap glyph (see SuggestionDisplayView::acceptanceKeyGlyph).
std::string acceptanceKeyGlyph(const std::string& acceptanceKeyLabel);

}  // namespace quillora
