#include "focus/KeystrokeTextFallback.h"

#include <algorithm>
#include <cmath>

#include "foundation/Text.h"
#include "text/TextDirection.h"
#include "text/TextPredicates.h"

namespace quillora {

namespace {

// The margin the program keeps between its windows and the screen's edges.
constexpr double screenMargin = 24;

bool isWeChat(const FocusSnapshot& snapshot) { return snapshot.bundleIdentifier == weChatBundleIdentifier; }

// One axis of clampedWindowFrame: the origin and length kept inside [boundsOrigin, boundsEnd].
void clampAxis(double& origin, double& length, double boundsOrigin, double boundsLength)
{
    if (length > boundsLength) {
        origin = boundsOrigin;
        length = boundsLength;
    } else if (origin < boundsOrigin) {
        origin = boundsOrigin;
    } else if (origin + length > boundsOrigin + boundsLength) {
        origin = boundsOrigin + boundsLength - length;
    }
}

}  // namespace

bool KeystrokeTextFallbackBuffer::append(std::string_view text)
{
    std::string kept;
    for (std::string_view character : foundation::text::characters(text)) {
        if (!containsControlCharacter(character)) {
            kept += character;
        }
    }
    if (kept.empty()) {
        return false;
    }
    textBeforeCaret += kept;
    const auto limit = static_cast<size_t>(std::max<std::int64_t>(maxCharacters, 0));
    if (foundation::text::characterCount(textBeforeCaret) > limit) {
        textBeforeCaret = foundation::text::suffix(textBeforeCaret, limit);
    }
    return true;
}

bool shouldUseWeChatKeystrokeFallback(const FocusSnapshot& snapshot)
{
    if (!isWeChat(snapshot) || snapshot.capability.kind() == FocusCapability::Kind::blocked) {
        return false;
    }
    if (!snapshot.context) {
        return true;
    }
    const FocusedInputSnapshot& field = *snapshot.context;
    return !field.isSecure && field.precedingText.empty() && field.trailingText.empty() &&
           field.caretQuality == CaretGeometryQuality::estimated;
}

bool isWeChatKeystrokeFallback(const FocusSnapshot& snapshot)
{
    if (!isWeChat(snapshot)) {
        return false;
    }
    if (snapshot.context && snapshot.context->caretSource == weChatKeystrokeFallbackCaretSource) {
        return true;
    }
    return shouldUseWeChatKeystrokeFallback(snapshot);
}

foundation::Rect weChatFallbackInputFrame(const foundation::Rect& windowFrame)
{
    const double sideInset = std::clamp(windowFrame.width / 4, 280.0, 340.0);
    const double fieldHeight = std::clamp(windowFrame.height * 0.11, 82.0, 118.0);
    return {windowFrame.minX() + sideInset + 16, windowFrame.minY() + 18,
            std::max(windowFrame.width - sideInset - 32, 160.0), fieldHeight};
}

foundation::Rect weChatFallbackCaretRect(std::string_view text, const foundation::Rect& inputFrame)
{
    const size_t lastLineFeed = text.rfind('\n');
    const std::string_view lastLine = lastLineFeed == std::string_view::npos ? text : text.substr(lastLineFeed + 1);
    const double estimatedWidth = static_cast<double>(foundation::text::characterCount(lastLine)) * 7.4;
    const double offset = std::min(estimatedWidth, std::max(inputFrame.width - 36, 0.0));
    const double x = trailingTextDirection(text) == TextDirection::rightToLeft ? inputFrame.maxX() - 18 - offset
                                                                               : inputFrame.minX() + 18 + offset;
    return {x, inputFrame.maxY() - 36, 2, 18};
}

foundation::Size fittedWindowContentSize(const foundation::Size& requested, const foundation::Rect& visibleFrame,
                                         const foundation::Size& chrome)
{
    const foundation::Rect inset = visibleFrame.insetBy(screenMargin, screenMargin);
    const double availableWidth = std::max(inset.width - chrome.width, 1.0);
    const double availableHeight = std::max(inset.height - chrome.height, 1.0);
    const double wantedWidth = std::max(requested.width, 620.0);
    const double wantedHeight = std::max(requested.height, 420.0);
    return {std::min(availableWidth, wantedWidth), std::min(availableHeight, wantedHeight)};
}

foundation::Rect clampedWindowFrame(const foundation::Rect& frame, const foundation::Rect& visibleFrame)
{
    foundation::Rect result = frame.integral();
    const foundation::Rect bounds = visibleFrame.insetBy(screenMargin, screenMargin);
    double x = result.minX();
    double width = result.maxX() - result.minX();
    double y = result.minY();
    double height = result.maxY() - result.minY();
    clampAxis(x, width, bounds.minX(), bounds.maxX() - bounds.minX());
    clampAxis(y, height, bounds.minY(), bounds.maxY() - bounds.minY());
    return foundation::Rect{x, y, width, height}.integral();
}

}  // namespace quillora
