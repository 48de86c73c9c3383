#pragma once

#include "foundation/Geometry.h"
#include "platform/ProcessIdentifier.h"
#include "platform/Screens.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"

#include <optional>
#include <vector>

namespace quillora {

// Where the System Settings window is now, and the usable area of its screen, both in screen
// coordinates (origin at the bottom left of the main screen, y growing upwards).
struct SystemSettingsWindowSnapshot {
    platform::ProcessIdentifier processIdentifier = 0;
    foundation::Rect frame;
    foundation::Rect visibleFrame;

    bool operator==(const SystemSettingsWindowSnapshot& other) const
    {
        const auto exact = [](const foundation::Rect& a, const foundation::Rect& b) {
            return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
        };
        return processIdentifier == other.processIdentifier && exact(frame, other.frame) &&
               exact(visibleFrame, other.visibleFrame);
    }
};

// Finds the System Settings window while System Settings is the frontmost application (or, when
// asked, wherever it stands), from the window list, whose top-left coordinates it converts into
// screen coordinates. It keeps nothing between calls: every call reads the workspace, the
// window list and the screens afresh. A desktop that gives no window list (Wayland) never has
// a snapshot.
//
// Main thread only; the services must outlive it.
class SystemSettingsWindowLocator {
public:
    static constexpr const char* systemSettingsBundleIdentifier = "com.apple.systempreferences";
    static constexpr double minimumWidth = 320;
    static constexpr double minimumHeight = 240;

    SystemSettingsWindowLocator(platform::Workspace& workspace, platform::WindowList& windowList,
                                platform::Screens& screens)
        : workspace_(workspace), windowList_(windowList), screens_(screens)
    {
    }

    // The largest qualifying window of the chosen System Settings process (the frontmost of
    // equal ones); none while another application is frontmost or nothing qualifies.
    std::optional<SystemSettingsWindowSnapshot> frontmostWindowSnapshot();
    // The same whichever application is frontmost: the window may stand behind others. None
    // when System Settings does not run or shows no qualifying window (closed, minimised).
    std::optional<SystemSettingsWindowSnapshot> onScreenWindowSnapshot();
    bool isSystemSettingsFrontmost();
    // One window-list entry of `owner`: a normal window wider than 320 and taller than 240.
    std::optional<SystemSettingsWindowSnapshot> snapshot(const platform::WindowListEntry& entry,
                                                         const platform::RunningApplication& owner);

    struct ConvertedBounds {
        foundation::Rect frame;
        foundation::Rect visibleFrame;
    };
    // A window-list rectangle (x, y, width, height in top-left points, as the list gives them)
    // in screen coordinates, with the visible frame of the screen that holds most of it.
    ConvertedBounds convertWindowListBounds(const foundation::Rect& windowListBounds);

private:
    struct ScreenGeometry {
        foundation::Rect frame;
        foundation::Rect visibleFrame;
        foundation::Rect displayBounds;
    };

    std::vector<ScreenGeometry> screenGeometries();

    platform::Workspace& workspace_;
    platform::WindowList& windowList_;
    platform::Screens& screens_;
};

}  // namespace quillora
