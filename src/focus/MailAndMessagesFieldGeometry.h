#pragma once

#include "focus/FocusPlatformServices.h"
#include "foundation/Geometry.h"
#include "platform/AccessibilityElement.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Readings of Mail's compose body and Messages' compose field, whose accessibility falls short:
// Mail's body often reports no value and no caret, and Messages reports the caret in the upper
// half of a field that holds attachments above one line of text. Rectangles are in screen space
// (origin bottom left, y upward). Main thread only; every walk is bounded and keeps nothing.

// The element's own "AXURL" as an absolute address (a URL, or a text as given).
std::optional<std::string> axURLString(platform::Accessibility& accessibility,
                                       const platform::AccessibilityElement& element);

// The body's value, else the non-empty values of its descendants (never its own) joined by line
// feeds, from a breadth-first walk of at most 160 elements that expands nothing below depth 5;
// no-break spaces become blanks.
std::string mailComposeBodyText(platform::Accessibility& accessibility, const platform::AccessibilityElement& element);

// The caret at the end of the body text estimated without fonts: 7.2 points per character of
// the last line from 24 points inside the frame's leading edge (the right one for right-to-left
// text), 18-point lines from 14 points below the frame's top, never below 4 points above its
// bottom; 2 by 18 points.
foundation::Rect mailComposeCaretEstimate(std::string_view text, const foundation::Rect& frame);

// Whether the text before the caret is attachments followed by one line of text that fits the
// field: its first line holds an attachment (U+FFFC), no line before the last holds anything
// else visible, and the last line, measured in the 15-point system font, fits the width less 24
// points.
bool messagesAttachmentLineFits(platform::TextMeasurer& measurer, std::string_view text, double fieldWidth);

bool containsObjectReplacementCharacter(std::string_view text);
// A scalar that is neither White_Space nor U+FFFC (an attachment is not visible text here).
bool containsVisibleCharacter(std::string_view text);

// The height that large views (not text, not buttons) inside the Messages field, its parent and
// grandparent cover, gaps of up to 6 points included; nothing when there are none. One walk of at
// most 240 elements over the three roots, expanding nothing below depth 5. lineHeight is the
// caret's line height.
std::optional<double> messagesTextContentHeight(const FocusPlatformServices& services,
                                                const platform::AccessibilityElement& element,
                                                const foundation::Rect& fieldFrame, double lineHeight);

// The element, its parent and its grandparent, each once.
std::vector<platform::AccessibilityElement> messagesCandidateRoots(platform::Accessibility& accessibility,
                                                                   const platform::AccessibilityElement& element);

// The rectangles not inside another, different one at least as tall (a rectangle that shares its
// container's right or top edge stays), in their order.
std::vector<foundation::Rect> removingContainedRects(std::span<const foundation::Rect> rects);

// The total height the rectangles cover; vertical gaps of up to 6 points count as covered.
double coveredVerticalExtent(std::span<const foundation::Rect> rects);

}  // namespace quillora
