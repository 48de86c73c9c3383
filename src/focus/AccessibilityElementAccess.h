#pragma once

// Typed reads of other applications' accessibility elements. Each accessor asks one question
// of one element (two for the marker-range bounds, one per level for the web-area walk),
// checks the type of the answer and converts it. An error, an absent attribute and a value of
// another type all answer nothing (or the empty list): callers fall through to their next
// source and never see why. Nothing is thrown, logged, retried or cached here.
//
// Main thread only, like the accessibility service. Rectangles read from elements are in the
// accessibility space (origin at the top left of the primary display, y downward) until
// accessibilityRectToScreenRect converts them.

#include "focus/DisplayGeometry.h"
#include "foundation/Geometry.h"
#include "platform/Accessibility.h"
#include "platform/Screens.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// "AXTextField", "AXTextArea", "AXSearchField", "AXComboBox", "AXEditableText".
const std::set<std::string, std::less<>>& editableTextRoles();
// "AXStaticText", "AXImage", "AXButton", "AXLink", "AXMenuItem".
const std::set<std::string, std::less<>>& nonEditableRoles();

// The focused element of the frontmost application, read from a new system-wide element.
std::optional<platform::AccessibilityElement> axSystemFocusedElement(platform::Accessibility& accessibility);

std::vector<std::string> axAttributeNames(platform::Accessibility& accessibility,
                                          const platform::AccessibilityElement& element);
std::vector<std::string> axParameterizedAttributeNames(platform::Accessibility& accessibility,
                                                       const platform::AccessibilityElement& element);

// A text, or the plain text of an attributed text; may be empty.
std::optional<std::string> axStringAttribute(platform::Accessibility& accessibility, std::string_view attribute,
                                             const platform::AccessibilityElement& element);
std::optional<platform::AccessibilityRange> axRangeAttribute(platform::Accessibility& accessibility,
                                                             std::string_view attribute,
                                                             const platform::AccessibilityElement& element);
// A number read as a Boolean; a text answers nothing, not false.
std::optional<bool> axBoolAttribute(platform::Accessibility& accessibility, std::string_view attribute,
                                    const platform::AccessibilityElement& element);
std::optional<foundation::Rect> axRectAttribute(platform::Accessibility& accessibility, std::string_view attribute,
                                                const platform::AccessibilityElement& element);
// The entries of "AXChildren" that are elements, in order.
std::vector<platform::AccessibilityElement> axChildren(platform::Accessibility& accessibility,
                                                       const platform::AccessibilityElement& element);
std::optional<platform::AccessibilityElement> axParent(platform::Accessibility& accessibility,
                                                       const platform::AccessibilityElement& element);

// The element's identity: its process identifier (0 when it cannot be read), "-", and its
// handle's hash, both in decimal. Stable while the application keeps the element object.
std::string axElementIdentifier(platform::Accessibility& accessibility, const platform::AccessibilityElement& element);

// The bounds of the element's "AXSelectedTextMarkerRange", through
// "AXBoundsForTextMarkerRange".
std::optional<foundation::Rect> axSelectedTextMarkerBounds(platform::Accessibility& accessibility,
                                                           const platform::AccessibilityElement& element);

// A range-parameterized text read such as "AXStringForRange" (UTF-16 units). Nothing for a
// negative location or length; the empty text, without asking, for a length of 0.
std::optional<std::string> axParameterizedString(platform::Accessibility& accessibility, std::string_view attribute,
                                                 std::int64_t location, std::int64_t length,
                                                 const platform::AccessibilityElement& element);
// A range-parameterized rectangle read such as "AXBoundsForRange".
std::optional<foundation::Rect> axParameterizedRect(platform::Accessibility& accessibility, std::string_view attribute,
                                                    std::int64_t location, std::int64_t length,
                                                    const platform::AccessibilityElement& element);

// The normalised host of the element's "AXURL" (a URL or a text holding one).
std::optional<std::string> axWebURLDomain(platform::Accessibility& accessibility,
                                          const platform::AccessibilityElement& element);
// The domain of the nearest "AXWebArea" with one, from the element up its parents, examining
// at most depthLimit elements; nothing on a parent chain that comes back to an element.
std::optional<std::string> axEnclosingWebAreaDomain(platform::Accessibility& accessibility,
                                                    const platform::AccessibilityElement& element,
                                                    std::int64_t depthLimit);

// A null rectangle (coordinates that are not finite numbers, as a failed geometry read gives)
// or one without area. Such a rectangle never places a caret or a field.
bool isNullOrEmptyRect(const foundation::Rect& rect);

// One geometry per screen that has a display number (and known display bounds), in the
// system's screen order.
std::vector<DisplayGeometry> screenDisplayGeometries(platform::Screens& screens);

// An accessibility rectangle in the program's screen space, through the display that holds it,
// else flipped over all screens. With a reference rectangle (screen space, such as the field's
// frame), a conversion whose centre lies more than 80 points outside it gives way to the first
// reading of the rectangle as backing-store pixels of a display that lands there. The null and
// zero rectangles, and any rectangle without screens, come back unchanged.
foundation::Rect accessibilityRectToScreenRect(platform::Screens& screens, const foundation::Rect& rect,
                                               const std::optional<foundation::Rect>& reference = std::nullopt);

}  // namespace quillora
