#pragma once

#include "foundation/CallbackList.h"
#include "platform/DesktopAppearance.h"

namespace quillora::platform {

// Preferences set by the test; both off and the scheme light until set. Setting another scheme
// notifies the observers.
class InMemoryDesktopAppearance final : public DesktopAppearance {
public:
    bool reduceMotion() const override { return reduceMotion_; }
    bool reduceTransparency() const override { return reduceTransparency_; }
    DesktopColorScheme colorScheme() const override { return colorScheme_; }
    foundation::Subscription observeColorScheme(std::function<void()> onChange) override
    {
        return observers_.add(std::move(onChange));
    }

    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }
    void setReduceTransparency(bool reduce) { reduceTransparency_ = reduce; }
    void setColorScheme(DesktopColorScheme scheme)
    {
        if (scheme != colorScheme_) {
            colorScheme_ = scheme;
            observers_.callAll();
        }
    }

private:
    bool reduceMotion_ = false;
    bool reduceTransparency_ = false;
    DesktopColorScheme colorScheme_ = DesktopColorScheme::light;
    foundation::CallbackList observers_;
};

}  // namespace quillora::platform
