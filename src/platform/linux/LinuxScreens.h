#pragma once

#include "platform/Screens.h"
#include "platform/linux/LinuxScreenSpace.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11ScreenGeometry.h"

#include <string>

namespace quillora::platform {

// The screens of an X11 desktop: its RandR monitors, the primary monitor first and the others in
// RandR's order, as the connection's X11ScreenGeometry follows them (read once, read again after
// the server told of a change; no round trip per call). Points follow LinuxScreenSpace with the
// device pixel ratio of the Qt application's primary screen as the scale factor (1 without a
// Qt application). A screen's visible frame leaves out what the window manager's work area
// (_NET_WORKAREA) leaves out; its display number is its first RandR output, else a number of
// its own that stays the same for the monitor's name.
//
// Main thread only.
class LinuxScreens final : public Screens {
public:
    explicit LinuxScreens(X11Display& display) : display_(display), geometry_(display.shared<X11ScreenGeometry>()) {}

    std::vector<Screen> screens() override;
    // The screen that holds the centre of the active window (_NET_ACTIVE_WINDOW), else the
    // primary one.
    std::optional<Screen> mainScreen() override;
    std::optional<foundation::Rect> displayBounds(std::uint32_t displayNumber) override;

    // The monitors, primary first; empty without RandR monitors or once the connection is lost.
    std::vector<XMonitor> monitors();
    // The conversion for the current arrangement; none without monitors.
    std::optional<LinuxScreenSpace> screenSpace();
    // The device pixel ratio of the Qt application's primary screen; 1 without one.
    static double scaleFactor();

private:
    static std::uint32_t displayNumber(const XMonitor& monitor);
    Screen screen(const XMonitor& monitor, const LinuxScreenSpace& space, const std::optional<XPixelRect>& workArea);

    X11Display& display_;
    X11ScreenGeometry& geometry_;
};

}  // namespace quillora::platform
