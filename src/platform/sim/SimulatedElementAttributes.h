#pragma once

#include "platform/AccessibilityResult.h"
#include "platform/AccessibilityValue.h"
#include "platform/sim/SimulatedDesktop.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::platform {

// What the elements of a simulated desktop answer through accessibility: the attributes,
// parameterized attributes and writes of each kind of element, computed from the model at
// every request, with what a test scripted on an element taking precedence (a scripted error,
// then a scripted value, then the model's answer). Text fields follow their provider
// behaviours. Requests reach this only for existing elements of a trusted process.
class SimulatedElementAttributes {
public:
    using ElementId = SimulatedDesktop::ElementId;

    explicit SimulatedElementAttributes(SimulatedDesktop& desktop) : desktop_(desktop) {}

    std::vector<std::string> names(ElementId element) const;
    AccessibilityResult<AccessibilityValue> value(ElementId element, std::string_view attribute) const;
    std::vector<std::string> parameterizedNames(ElementId element) const;
    AccessibilityResult<AccessibilityValue> parameterizedValue(ElementId element, std::string_view attribute,
                                                               const AccessibilityValue& parameter) const;
    // Changes the model when the element accepts the write.
    AccessibilityResult<void> write(ElementId element, std::string_view attribute, const AccessibilityValue& value);
    // Replaces a range of a field's text (UTF-16 units of the text it exposes) as typing there
    // would, the caret after the new text (or at the end, editsPutCaretAtEnd); refused where its
    // value cannot be written, or refused after the deletion (editsStopAfterDeleting).
    AccessibilityResult<void> edit(ElementId element, AccessibilityRange range, std::string_view text);

private:
    using Read = std::function<AccessibilityResult<AccessibilityValue>()>;
    using ParameterizedRead = std::function<AccessibilityResult<AccessibilityValue>(const AccessibilityValue&)>;
    struct Attribute {
        std::string name;
        Read read;
    };
    struct ParameterizedAttribute {
        std::string name;
        ParameterizedRead read;
    };

    // The attributes the model gives an element, in the order they are listed.
    std::vector<Attribute> modelAttributes(ElementId element) const;
    std::vector<ParameterizedAttribute> modelParameterizedAttributes(ElementId element) const;
    void addTextFieldAttributes(ElementId field, std::vector<Attribute>& attributes) const;
    // A field's selection in the units it exposes, and as a text marker range naming the
    // field's element object (so that a replaced field's markers fail).
    AccessibilityRange exposedSelection(ElementId field) const;
    AccessibilityTextMarkerRange selectionMarker(ElementId field) const;
    AccessibilityResult<void> writeModelAttribute(ElementId element, std::string_view attribute,
                                                  const AccessibilityValue& value);

    SimulatedDesktop& desktop_;
};

}  // namespace quillora::platform
