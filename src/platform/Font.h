#pragma once

#include <string>

namespace quillora::platform {

// A font to measure text with: the system font or an installed font named by its family, at
// a size in points (device-independent pixels: a 15-point font is 15 logical pixels high from
// em top to em bottom), a weight and a design. The system fonts always exist; a named font
// comes from TextMeasurer::font(), which knows whether it is installed.
struct Font {
    enum class Kind { system, named };
    enum class Weight { regular, medium, semibold, bold };
    // The monospaced design is the fixed-pitch system font; the rounded design falls back to
    // the default family where the system has no rounded one. A named font keeps its family
    // whatever the design.
    enum class Design { defaultDesign, monospaced, rounded };

    Kind kind = Kind::system;
    std::string name;  // the family of a named font; empty for the system fonts
    double pointSize = 0;
    Weight weight = Weight::regular;
    Design design = Design::defaultDesign;

    static Font system(double pointSize, Weight weight = Weight::regular, Design design = Design::defaultDesign)
    {
        return {Kind::system, {}, pointSize, weight, design};
    }
    // The monospaced system font: the monospaced design at regular weight.
    static Font monospacedSystem(double pointSize) { return system(pointSize, Weight::regular, Design::monospaced); }
    static Font named(std::string family, double pointSize) { return {Kind::named, std::move(family), pointSize}; }

    bool operator==(const Font&) const = default;
};

}  // namespace quillora::platform
