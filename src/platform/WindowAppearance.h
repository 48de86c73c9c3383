#pragma once

#include <cstdint>
#include <optional>

#include "platform/SharedService.h"

namespace quillora::platform {

// The light or dark look a window asks of the desktop for its own frame (the title bar and
// what the window manager draws around it).
enum class WindowAppearanceName { light, dark };

// Sets a window's own appearance. On X11 the window manager reads it from the window; none
// leaves the window to the desktop's scheme. Main thread only.
class WindowAppearance {
public:
    using Install = SharedService<WindowAppearance>::Scope;
    static WindowAppearance& shared() { return SharedService<WindowAppearance>::get("WindowAppearance"); }

    virtual ~WindowAppearance() = default;

    // `window` is the native window identifier (an X11 window id).
    virtual void setAppearance(std::uint64_t window, std::optional<WindowAppearanceName> appearance) = 0;
};

}  // namespace quillora::platform
