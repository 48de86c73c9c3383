#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/Geometry.h"
#include "platform/Accessibility.h"
#include "platform/EventTaps.h"
#include "platform/Workspace.h"

namespace quillora {

// Calendar's date and time pickers misbehave while another process reads its accessibility
// tree (the pop-up closes under the user's click), so focus capture pauses after a click on
// one of them and resumes after a click on a text-entry control or once Calendar is no longer
// frontmost. The guard watches mouse-downs through a listen-only tap and never changes or
// consumes an event. Main thread only.
class CalendarAccessibilityCaptureGuard {
public:
    CalendarAccessibilityCaptureGuard(platform::EventTaps& eventTaps, platform::Workspace& workspace,
                                      platform::Accessibility& accessibility);

    // The guard of the process. The composition root installs it once; null before.
    static CalendarAccessibilityCaptureGuard* shared();
    static void installShared(std::unique_ptr<CalendarAccessibilityCaptureGuard> guard);

    // Set while capture pauses; the focus tracker reads it and clears it once Calendar has left
    // the front.
    bool isSuppressingCapture = false;

    // Creates the tap unless it exists; a failed creation is tried again at the next call.
    void start();
    bool hasTap() const { return tap_ != nullptr; }

    // A mouse-down at a point in top-left global coordinates.
    void handleClick(foundation::Point location);

private:
    platform::EventTaps& eventTaps_;
    platform::Workspace& workspace_;
    platform::Accessibility& accessibility_;
    platform::AccessibilityElement systemElement_;
    std::unique_ptr<platform::EventTap> tap_;
};

// Whether capture pauses after a click on an element of the given role and identifier in the
// application of the given bundle identifier, with the current state `isSuppressing`.
bool shouldSuppressCalendarCapture(bool isSuppressing, const std::optional<std::string>& bundleIdentifier,
                                   const std::optional<std::string>& role,
                                   const std::optional<std::string>& identifier);

}  // namespace quillora
