#pragma once

#include "platform/TextMeasurer.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillora::platform {

// Deterministic text measurement for tests. A text is as wide as its characters (grapheme
// clusters) times the font's advance: by default half the point size for the default design,
// 0.6 of it for the monospaced design and 0.55 for the rounded one, plus 0.01, 0.02 and 0.03
// of the size for the medium, semibold and bold weights. A font's metrics default to an ascender of 0.8, a descender of
// -0.2, no leading and a bounding-rectangle height of 1.2 times its point size. Both can
// be set per font (kind, name, size, weight and design). Named fonts exist once added.
//
// Drawing is as plain, so that a test knows every pixel: each character that is not
// whitespace becomes a filled box of the colour, across the middle half of its advance (from
// a quarter to three quarters of it) and from the top of the line down to the baseline (the
// font's ascender high). A pixel whose centre lies in a box takes the colour whole (source
// over); nothing is antialiased. Different sizes therefore give different ink.
class ScriptedTextMeasurer final : public TextMeasurer {
public:
    void addFont(const std::string& family);
    void setCharacterAdvance(const Font& font, double advance);
    void setMetrics(const Font& font, FontMetrics metrics);

protected:
    std::optional<Font> findFont(std::string_view name, double pointSize) override;
    FontMetrics measureMetrics(const Font& font) override;
    double measureWidth(std::string_view text, const Font& font) override;
    void drawText(std::string_view text, const Font& font, const Color& color, foundation::Point origin,
                  RGBABitmap& bitmap) override;

private:
    double advance(const Font& font) const;

    std::set<std::string, std::less<>> families_;
    std::vector<std::pair<Font, double>> advances_;
    std::vector<std::pair<Font, FontMetrics>> metrics_;
};

}  // namespace quillora::platform
