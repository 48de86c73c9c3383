#include "overlay/SuggestionDisplayView.h"

#include <algorithm>

#include "foundation/Text.h"
#include "overlay/PanelDrawing.h"

namespace quillora {

std::string acceptanceKeyGlyph(const std::string& acceptanceKeyLabel)
{
    const std::string lowered = foundation::text::lowercased(acceptanceKeyLabel);
    if (lowered.find("tab") != std::string::npos) {
        return "\u21E5";
    }
    if (lowered.find("space") != std::string::npos) {
        return "\u2423";
    }
    if (lowered.find("return") != std::string::npos || lowered.find("enter") != std::string::npos) {
        return "\u21A9";
    }
    return foundation::text::uppercased(acceptanceKeyLabel);
}

foundation::Size AcceptanceKeycap::idealSize(platform::TextMeasurer& measurer) const
{
    const TextLineExtent extent = textLineExtent(font, measurer);
    return {measurer.width(glyph, font) + 2 * horizontalPadding, extent.ascent + extent.descent + 2 * verticalPadding};
}

double AcceptanceKeycap::baseline(platform::TextMeasurer& measurer) const
{
    return verticalPadding + textLineExtent(font, measurer).ascent;
}

platform::Font SuggestionDisplayView::textFont() const
{
    return platform::Font::system(fontSize, platform::Font::Weight::regular,
                                  fontDesign == GhostFontDesign::monospaced ? platform::Font::Design::monospaced
                                                                            : platform::Font::Design::defaultDesign);
}

std::string SuggestionDisplayView::acceptanceKeyGlyph() const
{
    return quillora::acceptanceKeyGlyph(acceptanceKeyLabel);
}

AcceptanceKeycap SuggestionDisplayView::acceptanceHint() const
{
    return AcceptanceKeycap{
        .glyph = acceptanceKeyGlyph(),
        .font = platform::Font::system(std::max(0.72 * fontSize, 10.0), platform::Font::Weight::semibold,
                                       platform::Font::Design::rounded),
        .textColor = withOpacity(ghostColor, AcceptanceKeycap::textOpacity),
        .borderColor = withOpacity(ghostColor, AcceptanceKeycap::borderOpacity),
        .horizontalPadding = std::max(0.22 * fontSize, 3.0),
        .accessibilityLabel = "Press " + acceptanceKeyLabel + " to accept",
    };
}

SuggestionDisplayView::Arrangement SuggestionDisplayView::arrangement(platform::TextMeasurer& measurer) const
{
    const platform::Font font = textFont();
    const TextLineExtent textExtent = textLineExtent(font, measurer);
    double ascent = textExtent.ascent;
    double descent = textExtent.descent;

    std::vector<Piece> pieces;
    double x = 0;
    const auto append = [&](Piece::Kind kind, double width) {
        pieces.push_back({kind, x, width});
        x += width;
    };
    const auto appendText = [&] { append(Piece::Kind::text, measurer.width(text, font)); };
    const auto appendSpacer = [&] { append(Piece::Kind::spacer, measurer.width(" ", font)); };
    const auto appendKeycap = [&] {
        const AcceptanceKeycap keycap = acceptanceHint();
        const foundation::Size size = keycap.idealSize(measurer);
        const double keycapAscent = keycap.baseline(measurer);
        ascent = std::max(ascent, keycapAscent);
        descent = std::max(descent, size.height - keycapAscent);
        append(Piece::Kind::keycap, size.width);
    };

    if (showsHint && isRightToLeft) {
        appendKeycap();
        appendSpacer();
    }
    appendText();
    if (showsHint && !isRightToLeft) {
        appendSpacer();
        appendKeycap();
    }
    return {std::move(pieces), ascent, {x, ascent + descent}};
}

}  // namespace quillora
