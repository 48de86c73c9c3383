#pragma once

#include "platform/TextMeasurer.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillora::platform {

// Deterministic text measurement for tests. A text is as wide as its characters (grapheme
// clusters) times the font's advance: by default half the point size, 0.6 of it for the
// monospaced system font. A font's metrics default to an ascender of 0.8, a descender of
// -0.2, no leading and a bounding-rectangle height of 1.2 times its point size. Both can
// be set per font (kind, name and size). Named fonts exist once added.
class ScriptedTextMeasurer final : public TextMeasurer {
public:
    void addFont(const std::string& family);
    void setCharacterAdvance(const Font& font, double advance);
    void setMetrics(const Font& font, FontMetrics metrics);

protected:
    std::optional<Font> findFont(std::string_view name, double pointSize) override;
    FontMetrics measureMetrics(const Font& font) override;
    double measureWidth(std::string_view text, const Font& font) override;

private:
    std::set<std::string, std::less<>> families_;
    std::vector<std::pair<Font, double>> advances_;
    std::vector<std::pair<Font, FontMetrics>> metrics_;
};

}  // namespace quillora::platform
