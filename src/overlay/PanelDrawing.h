#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/Geometry.h"
#include "overlay/ColorScheme.h"
#include "platform/Color.h"
#include "platform/Font.h"
#include "platform/PanelContent.h"
#include "platform/TextMeasurer.h"

namespace quillora {

// The appearance a panel paints its view in, taken from the window system: the colour
// scheme and the accent colour.
struct PanelAppearance {
    ColorScheme colorScheme = ColorScheme::light;
    platform::Color accentColor{0, 0.478, 1, 1};

    bool operator==(const PanelAppearance&) const = default;
};

// What a view paints, as shapes and one-line texts back to front, in points from the view's
// top-left corner with y growing downwards, inside `size`. A painter only replays it, so the
// shapes, texts, colours and the size are decided (and tested) without a window system.
struct PanelDrawing {
    struct Shadow {
        platform::Color color{};
        double radius = 0;
        // Down and to the right for positive values.
        foundation::Point offset{};

        bool operator==(const Shadow&) const = default;
    };

    struct Shape {
        enum class Kind { roundedRectangle, ellipse };

        Kind kind = Kind::roundedRectangle;
        foundation::Rect rect{};
        double cornerRadius = 0;
        std::optional<platform::Color> fill{};
        // With a fill: a linear gradient from the fill at the top-leading corner to this colour
        // at the bottom-trailing one.
        std::optional<platform::Color> gradientEnd{};
        // Stroked centred on the shape's outline.
        std::optional<platform::Color> stroke{};
        double lineWidth = 0;
        // Cast by the shape's outline, under the shape.
        std::optional<Shadow> shadow{};

        bool operator==(const Shape&) const = default;
    };

    struct Text {
        std::string text{};
        platform::Font font{};
        platform::Color color{};
        // The left end of the baseline.
        foundation::Point origin{};

        bool operator==(const Text&) const = default;
    };

    using Item = std::variant<Shape, Text>;

    foundation::Size size{};
    std::vector<Item> items{};

    bool operator==(const PanelDrawing&) const = default;

    // Adds every item of `other`, moved by `offset`, in front of this drawing's items.
    void append(const PanelDrawing& other, foundation::Point offset);
    // The texts, back to front.
    std::vector<Text> texts() const;
    // The shapes, back to front.
    std::vector<Shape> shapes() const;
};

// A panel's view value that draws itself as a PanelDrawing; its ideal size is the drawing's
// size, which does not depend on the appearance.
class DrawnPanelContent : public platform::PanelContent {
public:
    bool operator==(const DrawnPanelContent&) const = default;

    virtual PanelDrawing drawing(platform::TextMeasurer& measurer, const PanelAppearance& appearance) const = 0;
    foundation::Size idealSize(platform::TextMeasurer& measurer) const override;
};

// How far a line of a font reaches above and below its baseline, in points.
struct TextLineExtent {
    double ascent = 0;
    double descent = 0;

    double height() const { return ascent + descent; }
};

TextLineExtent textLineExtent(const platform::Font& font, platform::TextMeasurer& measurer);

// The colour with its alpha multiplied by `opacity`.
platform::Color withOpacity(platform::Color color, double opacity);

// The text on one line (every line break becomes a blank), cut at its end and closed by "…"
// until it is at most `width` points wide; empty when not even "…" fits.
std::string oneLineText(std::string_view text, const platform::Font& font, double width,
                        platform::TextMeasurer& measurer);

// The system's named colours, opaque.
namespace systemColors {
inline constexpr platform::Color red{1.0, 0.231, 0.188, 1};
inline constexpr platform::Color green{0.204, 0.780, 0.349, 1};
inline constexpr platform::Color yellow{1.0, 0.8, 0.0, 1};
inline constexpr platform::Color cyan{0.196, 0.678, 0.902, 1};
}  // namespace systemColors

}  // namespace quillora
