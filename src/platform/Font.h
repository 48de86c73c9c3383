#pragma once

#include <string>

namespace quillora::platform {

// A font to measure text with: the system font, the monospaced system font, or an installed
// font named by its family, at a size in points (device-independent pixels: a 15-point
// font is 15 logical pixels high from em top to em bottom). The system fonts always exist;
// a named font comes from TextMeasurer::font(), which knows whether it is installed.
struct Font {
    enum class Kind { system, monospacedSystem, named };

    Kind kind = Kind::system;
    std::string name;  // the family of a named font; empty for the system fonts
    double pointSize = 0;

    static Font system(double pointSize) { return {Kind::system, {}, pointSize}; }
    static Font monospacedSystem(double pointSize) { return {Kind::monospacedSystem, {}, pointSize}; }
    static Font named(std::string family, double pointSize) { return {Kind::named, std::move(family), pointSize}; }

    bool operator==(const Font&) const = default;
};

}  // namespace quillora::platform
