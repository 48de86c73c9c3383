#pragma once

#include "platform/DesktopAppearance.h"

namespace quillora::platform {

// Preferences set by the test; both off until set.
class InMemoryDesktopAppearance final : public DesktopAppearance {
public:
    bool reduceMotion() const override { return reduceMotion_; }
    bool reduceTransparency() const override { return reduceTransparency_; }

    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }
    void setReduceTransparency(bool reduce) { reduceTransparency_ = reduce; }

private:
    bool reduceMotion_ = false;
    bool reduceTransparency_ = false;
};

}  // namespace quillora::platform
