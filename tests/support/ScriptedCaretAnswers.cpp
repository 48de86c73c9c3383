#include "support/ScriptedCaretAnswers.h"

#include "context/WindowScreenshotService.h"

namespace quillora::testing {

using platform::AccessibilityError;
using platform::AccessibilityRange;
using platform::AccessibilityResult;
using platform::AccessibilityValue;

foundation::Rect ScriptedCaretAnswers::flipped(const foundation::Rect& rect) const
{
    return WindowScreenshotService::flipRectToTopLeftScreenSpace(screens_, rect);
}

void ScriptedCaretAnswers::answerBounds(ElementId element,
                                        std::vector<std::pair<AccessibilityRange, foundation::Rect>> answers)
{
    for (auto& [range, rect] : answers) {
        rect = flipped(rect);
    }
    desktop_.setParameterizedAttribute(
        element, "AXBoundsForRange",
        [answers = std::move(answers)](const AccessibilityValue& parameter) -> AccessibilityResult<AccessibilityValue> {
            const auto* range = parameter.as<AccessibilityRange>();
            for (const auto& [answered, rect] : answers) {
                if (range && *range == answered) {
                    return AccessibilityValue(rect);
                }
            }
            return AccessibilityError::illegalArgument;
        });
}

void ScriptedCaretAnswers::answerMarkerBounds(ElementId element, const foundation::Rect& rect)
{
    const platform::AccessibilityTextMarkerRange marker{"scripted-caret-marker"};
    desktop_.setAttribute(element, "AXSelectedTextMarkerRange", marker);
    desktop_.setParameterizedAttribute(element, "AXBoundsForTextMarkerRange",
                                       [marker, bounds = flipped(rect)](const AccessibilityValue& parameter)
                                           -> AccessibilityResult<AccessibilityValue> {
                                           if (parameter != AccessibilityValue(marker)) {
                                               return AccessibilityError::illegalArgument;
                                           }
                                           return AccessibilityValue(bounds);
                                       });
}

}  // namespace quillora::testing
