#pragma once

#include "platform/SharedService.h"

namespace quillora::platform {

// The desktop's accessibility preferences for motion and transparency, read when a view is
// drawn. Main thread only.
class DesktopAppearance {
public:
    using Install = SharedService<DesktopAppearance>::Scope;
    static DesktopAppearance& shared() { return SharedService<DesktopAppearance>::get("DesktopAppearance"); }

    virtual ~DesktopAppearance() = default;

    // The user asked for less motion: views drop their animations.
    virtual bool reduceMotion() const = 0;
    // The user asked for less transparency: views draw opaque backgrounds instead of
    // translucent ones.
    virtual bool reduceTransparency() const = 0;
};

}  // namespace quillora::platform
