#pragma once

#include "foundation/Subscription.h"
#include "platform/linux/LinuxScreenSpace.h"
#include "platform/linux/X11Display.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillora::platform {

// One RandR monitor in X pixels.
struct XMonitor {
    std::string name;
    XPixelRect frame;
    bool primary = false;
    // The monitor's RandR outputs; a monitor set by hand may have none.
    std::vector<std::uint32_t> outputs;

    bool operator==(const XMonitor&) const = default;
};

// The screen geometry of an X11 desktop as one connection sees it: the RandR monitors, the
// window manager's work area (_NET_WORKAREA) and the current desktop (_NET_CURRENT_DESKTOP).
// Each is read once and read again only after the server told of a change (RandR's screen and
// output notices, the root's configure notice that a monitor set by hand sends, property changes
// on the root), so that converting rectangles costs no round trip. Reads are bounded (X11Display::await): a read the
// server does not answer in time keeps what was known and is tried again at the next use.
//
// One per connection: X11Display::shared<X11ScreenGeometry>(). Main thread only.
class X11ScreenGeometry {
public:
    explicit X11ScreenGeometry(X11Display& display);
    X11ScreenGeometry(const X11ScreenGeometry&) = delete;
    X11ScreenGeometry& operator=(const X11ScreenGeometry&) = delete;

    // The monitors, primary first (RandR marks at most one), the others in RandR's order; empty
    // without RandR monitors or once the connection is lost.
    std::vector<XMonitor> monitors();
    // The current desktop's work area; none without a window manager that sets one.
    std::optional<XPixelRect> workArea();
    std::optional<std::uint32_t> currentDesktop();

    // How many times the monitors were read from the server (for tests and the benchmark).
    std::size_t monitorReadCount() const { return monitorReads_; }

private:
    // Selects the change notices once the server answers; until then every use reads afresh.
    void follow();
    void handle(const ::_XEvent& event);
    void readMonitors();

    X11Display& display_;
    foundation::Subscription events_;
    bool following_ = false;
    int randrFirstEvent_ = -1;
    XAtomId workAreaAtom_ = 0;
    XAtomId currentDesktopAtom_ = 0;

    std::vector<XMonitor> monitors_;
    bool monitorsKnown_ = false;
    std::size_t monitorReads_ = 0;
    std::optional<std::vector<std::uint32_t>> workAreas_;
    bool workAreasKnown_ = false;
    std::optional<std::uint32_t> currentDesktop_;
    bool currentDesktopKnown_ = false;
};

}  // namespace quillora::platform
