#pragma once

#include "foundation/Geometry.h"
#include "platform/AccessibilityValue.h"
#include "platform/sim/ScriptedScreens.h"
#include "platform/sim/SimulatedDesktop.h"

#include <utility>
#include <vector>

namespace quillora::testing {

// Scripts the caret geometry that an element of a simulated desktop reports, given in screen
// space (origin at the bottom left, y upward) and answered in the accessibility space of the
// scripted screens, as a provider does.
class ScriptedCaretAnswers {
public:
    using ElementId = platform::SimulatedDesktop::ElementId;

    ScriptedCaretAnswers(platform::SimulatedDesktop& desktop, platform::ScriptedScreens& screens)
        : desktop_(desktop), screens_(screens)
    {
    }

    // A screen rectangle as the accessibility space holds it (and back: the flip is its own
    // inverse).
    foundation::Rect flipped(const foundation::Rect& rect) const;

    // "AXBoundsForRange" answers these rectangles for these ranges and fails for any other.
    void answerBounds(ElementId element,
                      std::vector<std::pair<platform::AccessibilityRange, foundation::Rect>> answers);
    // The element lists a selected text marker range whose bounds are the rectangle.
    void answerMarkerBounds(ElementId element, const foundation::Rect& rect);

private:
    platform::SimulatedDesktop& desktop_;
    platform::ScriptedScreens& screens_;
};

}  // namespace quillora::testing
