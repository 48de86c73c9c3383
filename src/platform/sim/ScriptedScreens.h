#pragma once

#include "platform/Screens.h"

#include <cstddef>
#include <map>

namespace quillora::platform {

// Screens that the test arranges; changes take effect at the next read. A display's bounds
// are its screen's frame flipped over the primary screen's height, unless the test sets
// them. The main screen is the first unless the test chooses another.
class ScriptedScreens final : public Screens {
public:
    // The simulated desktop's one screen: 1440 x 900 points at 2 pixels per point, display
    // number 1, with a 25-point menu bar.
    static Screen standardScreen() { return {{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, 2.0}; }

    ScriptedScreens() : screens_{standardScreen()} {}

    void setScreens(std::vector<Screen> screens) { screens_ = std::move(screens); }
    // The main screen by its index in the list; none for the first.
    void setMainScreenIndex(std::optional<std::size_t> index) { mainScreenIndex_ = index; }
    void setDisplayBounds(std::uint32_t displayNumber, foundation::Rect bounds)
    {
        displayBounds_.insert_or_assign(displayNumber, bounds);
    }

    std::vector<Screen> screens() override { return screens_; }
    std::optional<Screen> mainScreen() override;
    std::optional<foundation::Rect> displayBounds(std::uint32_t displayNumber) override;

private:
    std::vector<Screen> screens_;
    std::optional<std::size_t> mainScreenIndex_;
    std::map<std::uint32_t, foundation::Rect> displayBounds_;
};

}  // namespace quillora::platform
