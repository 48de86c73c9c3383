#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Font.h"
#include "platform/TextMeasurer.h"

namespace quillora {

// Where one line of text ends when a field wraps it word by word.
struct WrappedTextMeasure {
    // Visual lines after the first that the text takes.
    int64_t extraLineCount = 0;
    // The width of its last visual line, in points. A text that exactly fills its last
    // line reports the full available width there, so anything after it starts a new line.
    double lastLineWidth = 0;

    bool operator==(const WrappedTextMeasure&) const = default;
};

// Lays one line of text out in the font over lines of the available width. Runs of
// whitespace and of other characters are placed in turn; each run counts as
//   addedWidth + min(widthScale x drawn width, widthScale x 13.3 x its UTF-16 length),
// a run that no longer fits starts a new visual line without its blanks, and a run wider
// than a whole line fills as many lines as it needs. Blanks at the start of a visual line
// take no room. An empty text or an available width of zero or less gives nothing.
// The first form measures through TextMeasurer::shared(); both are main thread only.
WrappedTextMeasure measuredTextWidth(std::string_view line, const platform::Font& font, double availableWidth,
                                     double widthScale, double addedWidth);
// The same through the given measurer.
WrappedTextMeasure measuredTextWidth(platform::TextMeasurer& measurer, std::string_view line,
                                     const platform::Font& font, double availableWidth, double widthScale,
                                     double addedWidth);

// The maximal runs of whitespace characters (line breaks included) and of other characters,
// in order; together they are the text.
std::vector<std::string> whitespaceRuns(std::string_view text);

}  // namespace quillora
