#pragma once

#include "core/CaretGeometryQuality.h"
#include "focus/AXFocusedTextContent.h"
#include "focus/FocusCapabilityCandidate.h"
#include "foundation/Geometry.h"
#include "platform/AccessibilityElement.h"
#include "platform/AccessibilityValue.h"

#include <optional>
#include <string>

namespace quillora {

// One element near the focus read in full: its text around the caret, selection, frame, caret
// and whether it must never be completed, with the record the capability resolution scores.
struct AXFocusCandidate {
    platform::AccessibilityElement element;
    // The bundle identifier, "-" and the element's identity.
    std::string elementIdentifier;
    // "Unknown" when the element reports none.
    std::string role;
    std::optional<std::string> subrole;
    std::optional<AXFocusedTextContent> textContent;
    // Read only when the element lists "AXSelectedTextRange".
    std::optional<platform::AccessibilityRange> selection;
    // After the corrections of known applications; screen space. The quality is present
    // exactly when the caret is.
    std::optional<foundation::Rect> caretRect;
    std::optional<CaretGeometryQuality> caretQuality;
    std::optional<double> observedCharWidth;
    // The field's frame, widened to its parent's and to at least 500 points.
    std::optional<foundation::Rect> inputFrameRect;
    // The element, its parent or grandparent is labelled like a password or payment field.
    bool isSecure = false;
    FocusCapabilityCandidate resolverCandidate;

    bool operator==(const AXFocusCandidate&) const = default;
};

}  // namespace quillora
