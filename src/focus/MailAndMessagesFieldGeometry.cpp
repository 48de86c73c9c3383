// Mail's compose body text and caret estimate, and the height of what stands above the caret in
// Messages' compose field.

#include "focus/MailAndMessagesFieldGeometry.h"

#include "focus/AccessibilityElementAccess.h"
#include "focus/BrowserShellBundleClassifier.h"
#include "foundation/Text.h"
#include "text/TextDirection.h"

#include <algorithm>
#include <array>
#include <deque>
#include <unordered_set>

namespace quillora {

namespace text = foundation::text;
using foundation::Rect;
using platform::AccessibilityElement;

namespace {

constexpr char32_t kObjectReplacement = 0xFFFC;

constexpr std::size_t kMailWalkLimit = 160;
constexpr std::size_t kMessagesWalkLimit = 240;
// Both walks expand elements down to this depth.
constexpr std::int64_t kWalkExpansionDepth = 5;

std::string withBlanksForNoBreakSpaces(std::string_view value)
{
    std::string result;
    for (const char32_t scalar : text::scalars(value)) {
        text::appendScalar(result, scalar == 0x00A0 ? U' ' : scalar);
    }
    return result;
}

bool isTextLikeRole(const std::optional<std::string>& role)
{
    static constexpr std::array<std::string_view, 5> kRoles = {"AXStaticText", "AXTextArea", "AXTextField",
                                                               "AXEditableText", "AXButton"};
    return role && std::find(kRoles.begin(), kRoles.end(), *role) != kRoles.end();
}

}  // namespace

std::optional<std::string> axURLString(platform::Accessibility& accessibility, const AccessibilityElement& element)
{
    const auto value = accessibility.attributeValue(element, "AXURL");
    if (!value) {
        return std::nullopt;
    }
    if (const auto* url = value->as<platform::AccessibilityURL>()) {
        return url->absoluteString;
    }
    if (const auto* string = value->as<std::string>()) {
        return *string;
    }
    return std::nullopt;
}

std::string mailComposeBodyText(platform::Accessibility& accessibility, const AccessibilityElement& element)
{
    const auto own = axStringAttribute(accessibility, "AXValue", element);
    if (own && !own->empty()) {
        return withBlanksForNoBreakSpaces(*own);
    }
    const std::string root = axElementIdentifier(accessibility, element);
    std::deque<std::pair<AccessibilityElement, std::int64_t>> queue = {{element, 0}};
    std::unordered_set<std::string> visited;
    std::size_t processed = 0;
    std::string joined;
    bool first = true;
    while (!queue.empty() && processed < kMailWalkLimit) {
        const auto [current, depth] = queue.front();
        queue.pop_front();
        const std::string identity = axElementIdentifier(accessibility, current);
        if (!visited.insert(identity).second) {
            continue;
        }
        if (identity != root) {
            const auto value = axStringAttribute(accessibility, "AXValue", current);
            if (value && !value->empty()) {
                joined += first ? "" : "\n";
                joined += *value;
                first = false;
            }
        }
        if (depth <= kWalkExpansionDepth) {
            for (const AccessibilityElement& child : axChildren(accessibility, current)) {
                queue.emplace_back(child, depth + 1);
            }
        }
        ++processed;
    }
    return withBlanksForNoBreakSpaces(joined);
}

Rect mailComposeCaretEstimate(std::string_view value, const Rect& frame)
{
    std::vector<std::string> lines = text::split(
        value, [](std::string_view character) { return character == "\n"; }, false);
    if (lines.empty()) {
        lines.emplace_back();
    }
    const double lastWidth = 7.2 * static_cast<double>(text::characterCount(lines.back()));
    const double width = std::min(std::max(frame.width - 48, 0.0), lastWidth);
    const double x = trailingTextDirection(value) == TextDirection::rightToLeft ? frame.maxX() - 24 - width
                                                                                : frame.minX() + 24 + width;
    const double y = std::max(frame.minY() + 4, frame.maxY() - 14 - 18 - 18 * static_cast<double>(lines.size() - 1));
    return {x, y, 2, 18};
}

bool messagesAttachmentLineFits(platform::TextMeasurer& measurer, std::string_view value, double fieldWidth)
{
    if (text::trim(value).empty()) {
        return false;
    }
    const std::vector<std::string> lines = lineBreakPieces(value);
    const std::string& last = lines.back();
    if (text::trim(last).empty() || lines.size() < 2 || !containsObjectReplacementCharacter(lines.front())) {
        return false;
    }
    if (std::any_of(lines.begin(), lines.end() - 1,
                    [](const std::string& line) { return containsVisibleCharacter(line); })) {
        return false;
    }
    static const platform::Font kMessagesFont = platform::Font::system(15);
    const double capped = 13.3 * static_cast<double>(text::utf16Length(last));
    const double width = std::max(std::min(capped, measurer.width(last, kMessagesFont)), 0.0);
    return width <= std::max(fieldWidth - 24, 0.0);
}

bool containsObjectReplacementCharacter(std::string_view value)
{
    const std::u32string scalars = text::scalars(value);
    return scalars.find(kObjectReplacement) != std::u32string::npos;
}

bool containsVisibleCharacter(std::string_view value)
{
    const std::u32string scalars = text::scalars(value);
    return std::any_of(scalars.begin(), scalars.end(),
                       [](char32_t scalar) { return scalar != kObjectReplacement && !text::isWhiteSpace(scalar); });
}

std::optional<double> messagesTextContentHeight(const FocusPlatformServices& services,
                                                const AccessibilityElement& element, const Rect& fieldFrame,
                                                double lineHeight)
{
    platform::Accessibility& accessibility = services.accessibility;
    std::unordered_set<std::string> visited;
    std::size_t processed = 0;
    std::vector<Rect> views;
    const auto isLargeView = [&](const Rect& rect) {
        return rect.width >= std::max(4 * lineHeight, 72.0) && rect.height >= std::max(2 * lineHeight, 48.0) &&
               rect.height <= fieldFrame.height - std::max(1.5 * lineHeight, 34.0) &&
               rect.width <= fieldFrame.width + 80;
    };
    for (const AccessibilityElement& root : messagesCandidateRoots(accessibility, element)) {
        std::deque<std::pair<AccessibilityElement, std::int64_t>> queue = {{root, 0}};
        while (!queue.empty() && processed < kMessagesWalkLimit) {
            const auto [current, depth] = queue.front();
            queue.pop_front();
            if (!visited.insert(axElementIdentifier(accessibility, current)).second) {
                continue;
            }
            if (depth > 0) {
                const auto frame = axRectAttribute(accessibility, "AXFrame", current);
                if (frame && !isNullOrEmptyRect(*frame)) {
                    const Rect rect = accessibilityRectToScreenRect(services.screens, *frame);
                    if (!isNullOrEmptyRect(rect) && isLargeView(rect) &&
                        !isTextLikeRole(axStringAttribute(accessibility, "AXRole", current)) &&
                        !isTextLikeRole(axStringAttribute(accessibility, "AXSubrole", current))) {
                        views.push_back(rect);
                    }
                }
            }
            if (depth <= kWalkExpansionDepth) {
                for (const AccessibilityElement& child : axChildren(accessibility, current)) {
                    queue.emplace_back(child, depth + 1);
                }
            }
            ++processed;
        }
    }
    const std::vector<Rect> outermost = removingContainedRects(views);
    if (outermost.empty()) {
        return std::nullopt;
    }
    return coveredVerticalExtent(outermost);
}

std::vector<AccessibilityElement> messagesCandidateRoots(platform::Accessibility& accessibility,
                                                         const AccessibilityElement& element)
{
    std::vector<AccessibilityElement> roots;
    std::unordered_set<std::string> added;
    std::optional<AccessibilityElement> current = element;
    for (int level = 0; level < 3 && current; ++level) {
        if (added.insert(axElementIdentifier(accessibility, *current)).second) {
            roots.push_back(*current);
        }
        current = axParent(accessibility, *current);
    }
    return roots;
}

std::vector<Rect> removingContainedRects(std::span<const Rect> rects)
{
    std::vector<Rect> kept;
    for (const Rect& rect : rects) {
        const bool contained = std::any_of(rects.begin(), rects.end(), [&](const Rect& other) {
            return !(other == rect) && other.contains({rect.minX(), rect.minY()}) &&
                   other.contains({rect.maxX(), rect.maxY()}) && rect.height <= other.height;
        });
        if (!contained) {
            kept.push_back(rect);
        }
    }
    return kept;
}

double coveredVerticalExtent(std::span<const Rect> rects)
{
    if (rects.empty()) {
        return 0;
    }
    std::vector<std::pair<double, double>> intervals;
    for (const Rect& rect : rects) {
        intervals.emplace_back(rect.minY(), rect.maxY());
    }
    std::sort(intervals.begin(), intervals.end());
    double total = 0;
    auto current = intervals.front();
    for (std::size_t index = 1; index < intervals.size(); ++index) {
        const auto& next = intervals[index];
        if (next.first <= current.second + 6) {
            current.second = std::max(current.second, next.second);
        } else {
            total += current.second - current.first;
            current = next;
        }
    }
    return total + current.second - current.first;
}

}  // namespace quillora
