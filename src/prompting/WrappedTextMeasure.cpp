#include "prompting/WrappedTextMeasure.h"

#include <algorithm>
#include <cmath>

#include "foundation/Text.h"
#include "platform/TextMeasurer.h"

namespace quillora {
namespace {

namespace text = foundation::text;

// No run counts wider than this per UTF-16 code unit before scaling, so that a font that
// measures oddly cannot push the caret far away.
constexpr double kMaximumWidthPerCodeUnit = 13.3;

std::string withoutBlanks(std::string_view run) { return text::trim(run, text::isBlank); }

}  // namespace

std::vector<std::string> whitespaceRuns(std::string_view text)
{
    std::vector<std::string> runs;
    bool runIsWhitespace = false;
    for (const std::string_view character : text::characters(text)) {
        const bool isWhitespace = text::isWhitespaceCharacter(character);
        if (runs.empty() || isWhitespace != runIsWhitespace) {
            runs.emplace_back();
            runIsWhitespace = isWhitespace;
        }
        runs.back() += character;
    }
    return runs;
}

WrappedTextMeasure measuredTextWidth(std::string_view line, const platform::Font& font, double availableWidth,
                                     double widthScale, double addedWidth)
{
    return measuredTextWidth(platform::TextMeasurer::shared(), line, font, availableWidth, widthScale, addedWidth);
}

WrappedTextMeasure measuredTextWidth(platform::TextMeasurer& measurer, std::string_view line,
                                     const platform::Font& font, double availableWidth, double widthScale,
                                     double addedWidth)
{
    if (line.empty() || availableWidth <= 0) {
        return {};
    }
    const auto runWidth = [&](std::string_view run) {
        const double drawn = measurer.width(run, font);
        const double capped = static_cast<double>(text::utf16Length(run)) * kMaximumWidthPerCodeUnit;
        return addedWidth + std::min(widthScale * drawn, widthScale * capped);
    };

    WrappedTextMeasure measure;
    double& x = measure.lastLineWidth;
    for (std::string run : whitespaceRuns(line)) {
        if (x == 0) {
            run = withoutBlanks(run);
            if (run.empty()) {
                continue;
            }
        }
        double width = runWidth(run);
        const bool wraps = x > 0 && (width >= 0 ? x + width > availableWidth : x > availableWidth);
        if (wraps) {
            measure.extraLineCount += 1;
            x = 0;
            run = withoutBlanks(run);
            if (run.empty()) {
                continue;
            }
            width = runWidth(run);
        }
        if (width < 0) {
            continue;
        }
        if (width > availableWidth) {
            const double wholeLines = std::floor(width / availableWidth);
            const double remainder = width - wholeLines * availableWidth;
            // An exact multiple fills its last line completely.
            measure.extraLineCount += static_cast<int64_t>(remainder > 0 ? wholeLines : wholeLines - 1);
            x = remainder > 0 ? remainder : availableWidth;
        } else {
            x += width;
        }
    }
    return measure;
}

}  // namespace quillora
