#include "platform/linux/X11WindowAppearance.h"

#include <string_view>

#include "platform/linux/X11Display.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>

namespace quillora::platform {

void X11WindowAppearance::setAppearance(std::uint64_t window, std::optional<WindowAppearanceName> appearance)
{
    const XAtomId property = display_.atom(propertyName);
    const XAtomId utf8 = display_.atom("UTF8_STRING");
    if (property == 0 || utf8 == 0) {
        return;
    }
    display_.trap([&](Display* native) {
        if (!appearance) {
            XDeleteProperty(native, window, property);
            return;
        }
        const std::string_view variant = *appearance == WindowAppearanceName::dark ? "dark" : "light";
        XChangeProperty(native, window, property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(variant.data()), static_cast<int>(variant.size()));
    });
}

}  // namespace quillora::platform
