#pragma once

#include "foundation/Polymorphic.h"
#include "platform/ProcessIdentifier.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillora::platform {

// A window's bounds as the window list gives them: top-left global points (origin at the
// top left of the primary display, y growing downwards). A value the list does not carry
// is absent.
struct WindowListBounds {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> width;
    std::optional<double> height;

    bool operator==(const WindowListBounds&) const = default;
};

// One window of the window list.
struct WindowListEntry {
    std::int64_t number = 0;
    ProcessIdentifier ownerProcessIdentifier = 0;
    // 0 for normal application windows; panels, menus and overlays lie on other layers.
    std::int64_t layer = 0;
    WindowListBounds bounds;
    std::optional<std::string> title;
    bool isOnScreen = false;
    // Whether it is the key window of the frontmost application.
    bool isActive = false;

    bool operator==(const WindowListEntry&) const = default;
};

// The window server's list of windows.
//
// There is no process-wide instance: the program's composition root creates the
// implementation and hands it to the services that look for windows.
//
// Contract: main thread only. Every call copies the list afresh.
class WindowList : public foundation::Polymorphic {
public:
    // The on-screen windows front to back, without desktop elements; none when the list
    // cannot be copied.
    virtual std::optional<std::vector<WindowListEntry>> onScreenWindows() = 0;
};

}  // namespace quillora::platform
