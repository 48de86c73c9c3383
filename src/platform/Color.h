#pragma once

namespace quillora::platform {

// A colour in the sRGB space: red, green, blue and alpha from 0 to 1, the colour components
// not multiplied by alpha.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static Color black() { return {0, 0, 0, 1}; }
    static Color white() { return {1, 1, 1, 1}; }

    bool operator==(const Color&) const = default;
};

}  // namespace quillora::platform
