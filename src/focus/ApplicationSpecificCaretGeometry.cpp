// Carets of known fields of Xcode, Mail, Word and Outlook, computed from the field and its font.

#include "focus/ApplicationSpecificCaretGeometry.h"

#include "focus/AccessibilityElementAccess.h"
#include "focus/BrowserShellBundleClassifier.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>

namespace quillora {

namespace text = foundation::text;
using foundation::Rect;
using platform::Font;

namespace {

// The fonts these applications draw the corrected fields in.
const Font& xcodeSearchFont()
{
    static const Font font = Font::system(11);
    return font;
}
// Mail's search and subject fields, Word's and Outlook's search fields.
const Font& singleLineFieldFont()
{
    static const Font font = Font::system(13);
    return font;
}
const Font& outlookBodyFallbackFont()
{
    static const Font font = Font::system(18);
    return font;
}

bool hasSearchRole(const ApplicationSpecificCaretInputs& inputs)
{
    return inputs.role == "AXSearchField" || inputs.subrole == "AXSearchField";
}

// A thin caret (not a selection or the whole field) that meets the field.
bool isThinCaretInside(const Rect& caret, const Rect& frame) { return caret.width <= 8 && caret.intersects(frame); }

// After the whole text on the one line of the field, centred vertically, inset from the left.
Rect singleLinePlacement(platform::TextMeasurer& measurer, const ApplicationSpecificCaretInputs& inputs,
                         const Rect& frame, const Font& font, double inset)
{
    const Rect& caret = inputs.caret;
    const double x = std::min(frame.maxX(), frame.minX() + inset + measurer.width(inputs.text, font));
    return {x, frame.midY() - caret.height / 2, caret.width, caret.height};
}

std::optional<Rect> unlessUnchanged(const Rect& corrected, const Rect& caret, bool comparingHeight)
{
    const bool unchanged = std::abs(corrected.minX() - caret.minX()) <= 1 &&
                           std::abs(corrected.minY() - caret.minY()) <= 2 &&
                           (!comparingHeight || std::abs(corrected.height - caret.height) <= 1);
    return unchanged ? std::nullopt : std::optional(corrected);
}

std::optional<Rect> xcodeCaret(const FocusPlatformServices& services, const ApplicationSpecificCaretInputs& inputs,
                               const Rect& frame)
{
    if (!hasSearchRole(inputs) || frame.height < 18 || frame.height > 32 || frame.width < 400 ||
        !isThinCaretInside(inputs.caret, frame)) {
        return std::nullopt;
    }
    return unlessUnchanged(singleLinePlacement(services.textMeasurer, inputs, frame, xcodeSearchFont(), 93),
                           inputs.caret, false);
}

std::optional<Rect> mailCaret(const FocusPlatformServices& services, const ApplicationSpecificCaretInputs& inputs,
                              const Rect& frame)
{
    double inset = 0;
    if (frame.height >= 28 && frame.height <= 60 &&
        (hasSearchRole(inputs) || (inputs.title && inputs.title->starts_with("Searching")))) {
        inset = 32;
    } else if (frame.height >= 12 && frame.height <= 28 && inputs.identifier == "Mail.subjectField") {
        inset = 0;
    } else {
        return std::nullopt;
    }
    const Rect& caret = inputs.caret;
    if (inputs.caretQuality != CaretGeometryQuality::estimated || frame.width < 120 || caret.height < 12 ||
        caret.height > 32 || !isThinCaretInside(caret, frame)) {
        return std::nullopt;
    }
    return unlessUnchanged(singleLinePlacement(services.textMeasurer, inputs, frame, singleLineFieldFont(), inset),
                           caret, false);
}

std::optional<Rect> wordCaret(const FocusPlatformServices& services, const ApplicationSpecificCaretInputs& inputs,
                              const Rect& frame)
{
    if (!hasSearchRole(inputs) || frame.height < 22 || frame.height > 44 || frame.width < 120 ||
        !isThinCaretInside(inputs.caret, frame)) {
        return std::nullopt;
    }
    return unlessUnchanged(singleLinePlacement(services.textMeasurer, inputs, frame, singleLineFieldFont(), 25),
                           inputs.caret, false);
}

std::optional<Rect> outlookCaret(const FocusPlatformServices& services, const ApplicationSpecificCaretInputs& inputs,
                                 const Rect& frame)
{
    enum class Mode { search, subject, body };
    const bool singleLineHeight = frame.height >= 22 && frame.height <= 44;
    Mode mode = Mode::body;
    if (singleLineHeight && hasSearchRole(inputs)) {
        mode = Mode::search;
    } else if (singleLineHeight && inputs.identifier == "subjectTextField") {
        mode = Mode::subject;
    } else if (frame.height < 120) {
        return std::nullopt;
    }
    const Rect& caret = inputs.caret;
    if (frame.width < 120 || !isThinCaretInside(caret, frame)) {
        return std::nullopt;
    }
    switch (mode) {
    case Mode::search:
        return unlessUnchanged(singleLinePlacement(services.textMeasurer, inputs, frame, singleLineFieldFont(), 25),
                               caret, true);
    case Mode::subject:
        return unlessUnchanged({caret.minX(), frame.midY() - caret.height / 2, caret.width, caret.height}, caret, true);
    case Mode::body: break;
    }

    std::optional<Font> font;
    if (inputs.element) {
        font = axAttributedStringFont(services, *inputs.element, inputs.text);
    }
    const Font& bodyFont = font ? *font : outlookBodyFallbackFont();
    const CaretLinePosition position = caretLinePosition(services.textMeasurer, inputs.text, frame, bodyFont);
    const double x = std::min(std::max(position.offset + frame.minX() - 5.5, frame.minX()), frame.maxX());
    const platform::FontMetrics metrics = services.textMeasurer.metrics(bodyFont);
    const double lineHeight = std::max(std::ceil(metrics.ascender - metrics.descender + metrics.leading), 18.0);
    const double height = std::min(lineHeight, frame.height);
    double y = frame.maxY() - lineHeight * static_cast<double>(position.lineIndex + 1);
    y = std::min(std::max(y, frame.minY()), frame.maxY() - height);
    const Rect corrected{x, y, caret.width, height};
    // Below the first line the reported caret is known to be wrong even where it agrees.
    if (position.lineIndex >= 1) {
        return corrected;
    }
    return unlessUnchanged(corrected, caret, true);
}

}  // namespace

std::optional<Rect> applicationSpecificCaretRect(const FocusPlatformServices& services,
                                                 const ApplicationSpecificCaretInputs& inputs)
{
    if (!inputs.bundleIdentifier || !inputs.inputFrame || isNullOrEmptyRect(*inputs.inputFrame)) {
        return std::nullopt;
    }
    const Rect& frame = *inputs.inputFrame;
    const std::string& bundle = *inputs.bundleIdentifier;
    if (bundle == "com.apple.dt.Xcode") {
        return xcodeCaret(services, inputs, frame);
    }
    if (bundle == "com.apple.mail") {
        return mailCaret(services, inputs, frame);
    }
    if (bundle == "com.microsoft.Word") {
        return wordCaret(services, inputs, frame);
    }
    if (bundle == "com.microsoft.Outlook") {
        return outlookCaret(services, inputs, frame);
    }
    return std::nullopt;
}

CaretLinePosition caretLinePosition(platform::TextMeasurer& measurer, std::string_view text, const Rect& frame,
                                    const Font& font)
{
    return wrappedCaretLinePosition(measurer, text, frame.width, font, 1.0);
}

std::optional<Font> axAttributedStringFont(const FocusPlatformServices& services,
                                           const platform::AccessibilityElement& element, std::string_view text)
{
    const auto length = static_cast<std::int64_t>(text::utf16Length(text));
    const platform::AccessibilityRange range{std::max<std::int64_t>(length - 1, 0), 1};
    const auto read = services.accessibility.parameterizedAttributeValue(element, "AXAttributedStringForRange", range);
    if (!read) {
        return std::nullopt;
    }
    const auto* attributed = read->as<platform::AccessibilityAttributedText>();
    if (!attributed || attributed->text.empty()) {
        return std::nullopt;
    }
    for (const platform::AccessibilityTextRun& run : attributed->runs) {
        if (run.range.location <= 0 && run.range.location + run.range.length > 0) {
            return services.textMeasurer.font(run.fontName, run.fontSize);
        }
    }
    return std::nullopt;
}

}  // namespace quillora
