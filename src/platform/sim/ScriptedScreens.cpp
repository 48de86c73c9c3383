#include "platform/sim/ScriptedScreens.h"

namespace quillora::platform {

std::optional<Screen> ScriptedScreens::mainScreen()
{
    const std::size_t index = mainScreenIndex_.value_or(0);
    return index < screens_.size() ? std::optional(screens_[index]) : std::nullopt;
}

std::optional<foundation::Rect> ScriptedScreens::displayBounds(std::uint32_t displayNumber)
{
    if (const auto set = displayBounds_.find(displayNumber); set != displayBounds_.end()) {
        return set->second;
    }
    for (const Screen& screen : screens_) {
        if (screen.displayNumber == displayNumber) {
            const foundation::Rect& frame = screen.frame;
            const double primaryHeight = screens_.front().frame.height;
            return foundation::Rect{frame.x, primaryHeight - frame.maxY(), frame.width, frame.height};
        }
    }
    return std::nullopt;
}

}  // namespace quillora::platform
