#pragma once

#include <functional>

#include "foundation/Subscription.h"
#include "platform/SharedService.h"

namespace quillora::platform {

// The desktop's light or dark look.
enum class DesktopColorScheme { light, dark };

// The desktop's colour scheme and its accessibility preferences for motion and transparency,
// read when a view is drawn. Main thread only.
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

    // The scheme the desktop asks applications for; light where it says nothing.
    virtual DesktopColorScheme colorScheme() const { return DesktopColorScheme::light; }
    // Calls `onChange` on the main thread after each change of colorScheme(), until the
    // subscription ends. A desktop whose scheme never changes never calls it.
    virtual foundation::Subscription observeColorScheme(std::function<void()> onChange)
    {
        (void)onChange;
        return {};
    }
};

}  // namespace quillora::platform
