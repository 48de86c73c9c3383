#pragma once

#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/ScriptedKeyboardInputSources.h"
#include "platform/sim/ScriptedPasteboard.h"
#include "platform/sim/ScriptedScreens.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "platform/sim/SimulatedAccessibility.h"
#include "platform/sim/SimulatedApplicationInput.h"
#include "platform/sim/SimulatedDesktop.h"
#include "platform/sim/SimulatedEventTaps.h"
#include "platform/sim/SimulatedSyntheticEvents.h"
#include "platform/sim/SimulatedUserInput.h"
#include "platform/sim/SimulatedWindowList.h"
#include "platform/sim/SimulatedWorkspace.h"
#include "platform/sim/StandardSimulatedDesktop.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace quillora::platform {

// Readable test failures for accessibility values and results.
void PrintTo(const AccessibilityValue& value, std::ostream* out);
void PrintTo(AccessibilityError error, std::ostream* out);
void PrintTo(const AccessibilityElement& element, std::ostream* out);

}  // namespace quillora::platform

namespace quillora::testing {

// The standard simulated desktop on the virtual clock, with its accessibility service, its
// event stream (taps, posted events, the user's keyboard and mouse, the applications that
// handle them), pasteboard, workspace, window list, screens and input sources. Text is
// measured by a scripted measurer: the fields' font (Helvetica 13) advances 8 pt per
// character and has 18 pt lines. The notices of building the desktop have been delivered.
struct SimulatedDesktopFixture {
    using ElementId = platform::SimulatedDesktop::ElementId;

    SimulatedDesktopFixture();

    platform::AccessibilityElement handle(ElementId element) const { return desktop.handle(element); }
    platform::AccessibilityResult<platform::AccessibilityValue> read(ElementId element, std::string_view attribute)
    {
        return accessibility.attributeValue(handle(element), attribute);
    }
    platform::AccessibilityResult<platform::AccessibilityValue> read(ElementId element, std::string_view attribute,
                                                                     const platform::AccessibilityValue& parameter)
    {
        return accessibility.parameterizedAttributeValue(handle(element), attribute, parameter);
    }

    // An attached listen-only tap that appends every event of the mask it sees to `into`.
    std::unique_ptr<platform::EventTap> recordEvents(platform::EventMask mask, std::vector<platform::InputEvent>& into);

    foundation::VirtualTimeExecutor executor;
    platform::ScriptedTextMeasurer measurer;
    platform::SimulatedDesktop desktop{measurer};
    platform::SimulatedAccessibility accessibility{desktop, &executor};
    platform::ScriptedPasteboard pasteboard;
    platform::SimulatedEventTaps eventTaps{executor};
    platform::SimulatedSyntheticEvents syntheticEvents{eventTaps};
    platform::SimulatedUserInput userInput{eventTaps};
    platform::SimulatedApplicationInput applicationInput{desktop, eventTaps, pasteboard, executor};
    platform::SimulatedWorkspace workspace{desktop, executor};
    platform::SimulatedWindowList windowList{desktop};
    platform::ScriptedScreens screens;
    platform::ScriptedKeyboardInputSources inputSources;
    platform::StandardSimulatedDesktop standard;
};

}  // namespace quillora::testing
