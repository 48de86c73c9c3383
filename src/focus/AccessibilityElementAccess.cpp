#include "focus/AccessibilityElementAccess.h"

#include "context/WindowScreenshotService.h"
#include "core/FocusedWebContext.h"
#include "foundation/URLComponents.h"

#include <cmath>
#include <unordered_set>

namespace quillora {

using platform::AccessibilityElement;
using platform::AccessibilityValue;

namespace {

// The value of a successful read when it has the type T.
template <class T>
std::optional<T> valueAs(const platform::AccessibilityResult<AccessibilityValue>& result)
{
    if (!result) {
        return std::nullopt;
    }
    const T* value = result->as<T>();
    return value ? std::optional<T>(*value) : std::nullopt;
}

std::optional<std::string> textOf(const platform::AccessibilityResult<AccessibilityValue>& result)
{
    if (!result) {
        return std::nullopt;
    }
    if (const auto* value = result->as<std::string>()) {
        return *value;
    }
    if (const auto* attributed = result->as<platform::AccessibilityAttributedText>()) {
        return attributed->text;
    }
    return std::nullopt;
}

std::vector<std::string> namesOf(platform::AccessibilityResult<std::vector<std::string>> result)
{
    return result ? std::move(result).value() : std::vector<std::string>();
}

std::optional<platform::AccessibilityResult<AccessibilityValue>> readForRange(platform::Accessibility& accessibility,
                                                                              std::string_view attribute,
                                                                              std::int64_t location,
                                                                              std::int64_t length,
                                                                              const AccessibilityElement& element)
{
    if (location < 0 || length < 0) {
        return std::nullopt;
    }
    return accessibility.parameterizedAttributeValue(element, attribute,
                                                     platform::AccessibilityRange{location, length});
}

// Coordinates that are not finite numbers, as a failed geometry read gives.
bool isNullRect(const foundation::Rect& rect)
{
    return !std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
           !std::isfinite(rect.height);
}

}  // namespace

const std::set<std::string, std::less<>>& editableTextRoles()
{
    static const std::set<std::string, std::less<>> roles = {"AXTextField", "AXTextArea", "AXSearchField", "AXComboBox",
                                                             "AXEditableText"};
    return roles;
}

const std::set<std::string, std::less<>>& nonEditableRoles()
{
    static const std::set<std::string, std::less<>> roles = {"AXStaticText", "AXImage", "AXButton", "AXLink",
                                                             "AXMenuItem"};
    return roles;
}

std::optional<AccessibilityElement> axSystemFocusedElement(platform::Accessibility& accessibility)
{
    return valueAs<AccessibilityElement>(
        accessibility.attributeValue(accessibility.systemWideElement(), "AXFocusedUIElement"));
}

std::vector<std::string> axAttributeNames(platform::Accessibility& accessibility, const AccessibilityElement& element)
{
    return namesOf(accessibility.attributeNames(element));
}

std::vector<std::string> axParameterizedAttributeNames(platform::Accessibility& accessibility,
                                                       const AccessibilityElement& element)
{
    return namesOf(accessibility.parameterizedAttributeNames(element));
}

std::optional<std::string> axStringAttribute(platform::Accessibility& accessibility, std::string_view attribute,
                                             const AccessibilityElement& element)
{
    return textOf(accessibility.attributeValue(element, attribute));
}

std::optional<platform::AccessibilityRange> axRangeAttribute(platform::Accessibility& accessibility,
                                                             std::string_view attribute,
                                                             const AccessibilityElement& element)
{
    return valueAs<platform::AccessibilityRange>(accessibility.attributeValue(element, attribute));
}

std::optional<bool> axBoolAttribute(platform::Accessibility& accessibility, std::string_view attribute,
                                    const AccessibilityElement& element)
{
    const auto number = valueAs<platform::AccessibilityNumber>(accessibility.attributeValue(element, attribute));
    return number ? std::optional<bool>(number->boolValue()) : std::nullopt;
}

std::optional<foundation::Rect> axRectAttribute(platform::Accessibility& accessibility, std::string_view attribute,
                                                const AccessibilityElement& element)
{
    return valueAs<foundation::Rect>(accessibility.attributeValue(element, attribute));
}

std::vector<AccessibilityElement> axChildren(platform::Accessibility& accessibility,
                                             const AccessibilityElement& element)
{
    std::vector<AccessibilityElement> children;
    const auto entries = valueAs<platform::AccessibilityArray>(accessibility.attributeValue(element, "AXChildren"));
    if (entries) {
        for (const AccessibilityValue& entry : *entries) {
            if (const auto* child = entry.as<AccessibilityElement>()) {
                children.push_back(*child);
            }
        }
    }
    return children;
}

std::optional<AccessibilityElement> axParent(platform::Accessibility& accessibility,
                                             const AccessibilityElement& element)
{
    return valueAs<AccessibilityElement>(accessibility.attributeValue(element, "AXParent"));
}

std::string axElementIdentifier(platform::Accessibility& accessibility, const AccessibilityElement& element)
{
    const auto processIdentifier = accessibility.processIdentifier(element);
    return std::to_string(processIdentifier ? processIdentifier.value() : 0) + "-" + std::to_string(element.hash());
}

std::optional<foundation::Rect> axSelectedTextMarkerBounds(platform::Accessibility& accessibility,
                                                           const AccessibilityElement& element)
{
    const auto marker = accessibility.attributeValue(element, "AXSelectedTextMarkerRange");
    if (!marker) {
        return std::nullopt;
    }
    return valueAs<foundation::Rect>(
        accessibility.parameterizedAttributeValue(element, "AXBoundsForTextMarkerRange", marker.value()));
}

std::optional<std::string> axParameterizedString(platform::Accessibility& accessibility, std::string_view attribute,
                                                 std::int64_t location, std::int64_t length,
                                                 const AccessibilityElement& element)
{
    if (location >= 0 && length == 0) {
        return std::string();
    }
    const auto read = readForRange(accessibility, attribute, location, length, element);
    return read ? textOf(*read) : std::nullopt;
}

std::optional<foundation::Rect> axParameterizedRect(platform::Accessibility& accessibility, std::string_view attribute,
                                                    std::int64_t location, std::int64_t length,
                                                    const AccessibilityElement& element)
{
    const auto read = readForRange(accessibility, attribute, location, length, element);
    return read ? valueAs<foundation::Rect>(*read) : std::nullopt;
}

std::optional<std::string> axWebURLDomain(platform::Accessibility& accessibility, const AccessibilityElement& element)
{
    const auto value = accessibility.attributeValue(element, "AXURL");
    if (!value) {
        return std::nullopt;
    }
    std::optional<std::string> host;
    if (const auto* url = value->as<platform::AccessibilityURL>()) {
        host = foundation::urlHost(url->absoluteString);
    } else if (const auto* string = value->as<std::string>()) {
        host = foundation::urlHost(*string);
    }
    auto domain = normalizedWebDomain(host);
    // A host of only "www." labels normalises to nothing usable.
    return domain && !domain->empty() ? domain : std::nullopt;
}

std::optional<std::string> axEnclosingWebAreaDomain(platform::Accessibility& accessibility,
                                                    const AccessibilityElement& element, std::int64_t depthLimit)
{
    std::unordered_set<std::string> visited;
    std::optional<AccessibilityElement> current = element;
    for (std::int64_t level = 0; level < depthLimit; ++level) {
        if (!current) {
            return std::nullopt;
        }
        if (!visited.insert(axElementIdentifier(accessibility, *current)).second) {
            return std::nullopt;
        }
        if (axStringAttribute(accessibility, "AXRole", *current) == "AXWebArea") {
            if (auto domain = axWebURLDomain(accessibility, *current)) {
                return domain;
            }
        }
        current = axParent(accessibility, *current);
    }
    return std::nullopt;
}

bool isNullOrEmptyRect(const foundation::Rect& rect) { return isNullRect(rect) || rect.isEmpty(); }

std::vector<DisplayGeometry> screenDisplayGeometries(platform::Screens& screens)
{
    std::vector<DisplayGeometry> displays;
    for (const platform::Screen& screen : screens.screens()) {
        if (!screen.displayNumber) {
            continue;
        }
        const auto bounds = screens.displayBounds(*screen.displayNumber);
        if (!bounds) {
            continue;
        }
        displays.push_back({screen.frame, screen.visibleFrame, *bounds, screen.backingScaleFactor});
    }
    return displays;
}

foundation::Rect accessibilityRectToScreenRect(platform::Screens& screens, const foundation::Rect& rect,
                                               const std::optional<foundation::Rect>& reference)
{
    if (isNullRect(rect) || rect == foundation::Rect{}) {
        return rect;
    }
    const std::vector<DisplayGeometry> displays = screenDisplayGeometries(screens);
    if (displays.empty()) {
        return rect;
    }
    const auto throughDisplay = displayRectToScreenRect(rect, displays);
    const foundation::Rect converted =
        throughDisplay ? *throughDisplay : WindowScreenshotService::flipRectToTopLeftScreenSpace(screens, rect);
    if (!reference || reference->isEmpty()) {
        return converted;
    }
    const foundation::Rect zone = reference->insetBy(-80, -80);
    if (zone.contains(converted.center())) {
        return converted;
    }
    for (const foundation::Rect& candidate : backingPixelRectCandidates(rect, displays)) {
        if (zone.contains(candidate.center())) {
            return candidate;
        }
    }
    return converted;
}

}  // namespace quillora
