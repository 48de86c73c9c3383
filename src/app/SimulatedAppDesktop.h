#pragma once

#include <optional>

#include "foundation/MainExecutor.h"
#include "platform/TextMeasurer.h"
#include "platform/sim/InMemoryKeychain.h"
#include "platform/sim/InMemoryLoginItems.h"
#include "platform/sim/ScriptedKeyboardInputSources.h"
#include "platform/sim/ScriptedMemoryPressureSource.h"
#include "platform/sim/ScriptedPasteboard.h"
#include "platform/sim/ScriptedPowerState.h"
#include "platform/sim/ScriptedScreens.h"
#include "platform/sim/ScriptedSoftwareUpdater.h"
#include "platform/sim/SimulatedAccessibility.h"
#include "platform/sim/SimulatedApplicationInput.h"
#include "platform/sim/SimulatedDesktop.h"
#include "platform/sim/SimulatedEventTaps.h"
#include "platform/sim/SimulatedScreenCapture.h"
#include "platform/sim/SimulatedSyntheticEvents.h"
#include "platform/sim/SimulatedWindowList.h"
#include "platform/sim/SimulatedWorkspace.h"
#include "platform/sim/StandardSimulatedDesktop.h"

namespace quillora {

// The desktop side of the application's platform when it runs on the simulated desktop: the
// desktop, its accessibility, event taps and posted keys, pasteboard, workspace, window list,
// screens, window capture and input sources, with an in-memory keychain and login items, an
// updater with no feed, a mains power state and no memory pressure.
//
// `standardApplications` builds the standard fixture applications and grants every access
// (trust, listening to keys, screen capture); without it the desktop is empty and nothing is
// granted, which is how the application starts where it cannot reach a real desktop.
class SimulatedAppDesktop {
public:
    SimulatedAppDesktop(foundation::MainExecutor& executor, platform::TextMeasurer& measurer,
                        bool standardApplications);
    SimulatedAppDesktop(const SimulatedAppDesktop&) = delete;
    SimulatedAppDesktop& operator=(const SimulatedAppDesktop&) = delete;

    platform::SimulatedDesktop desktop;
    platform::SimulatedAccessibility accessibility{desktop};
    platform::SimulatedEventTaps eventTaps;
    platform::SimulatedSyntheticEvents syntheticEvents{eventTaps};
    platform::ScriptedPasteboard pasteboard;
    platform::SimulatedApplicationInput applicationInput;
    platform::SimulatedWorkspace workspace;
    platform::SimulatedWindowList windowList{desktop};
    platform::ScriptedScreens screens;
    platform::SimulatedScreenCapture screenCapture{windowList};
    platform::ScriptedKeyboardInputSources inputSources;
    platform::InMemoryKeychain keychain;
    platform::InMemoryLoginItems loginItems;
    platform::ScriptedSoftwareUpdater updater;
    platform::ScriptedPowerState powerState;
    platform::ScriptedMemoryPressureSource memoryPressure;
    // The fixture applications; none on an empty desktop.
    std::optional<platform::StandardSimulatedDesktop> standard;
};

}  // namespace quillora
