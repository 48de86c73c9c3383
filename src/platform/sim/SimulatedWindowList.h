#pragma once

#include "platform/WindowList.h"
#include "platform/sim/SimulatedDesktop.h"

#include <map>

namespace quillora::platform {

// The window list of the simulated desktop: the on-screen windows of the running
// applications, front to back, with their frames as bounds and their titles. The key window
// of the frontmost application is the active one. Tests can make the copy fail and script
// the bounds a window is listed with.
class SimulatedWindowList final : public WindowList {
public:
    explicit SimulatedWindowList(const SimulatedDesktop& desktop) : desktop_(desktop) {}

    std::optional<std::vector<WindowListEntry>> onScreenWindows() override;

    void setCopyFails(bool fails) { copyFails_ = fails; }
    // The window is listed with these bounds in place of its frame.
    void setListedBounds(SimulatedDesktop::ElementId window, WindowListBounds bounds);

private:
    const SimulatedDesktop& desktop_;
    bool copyFails_ = false;
    std::map<SimulatedDesktop::ElementId, WindowListBounds> listedBounds_;
};

}  // namespace quillora::platform
