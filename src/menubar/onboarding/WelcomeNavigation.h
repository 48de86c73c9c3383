#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// The Back and Continue bar at the bottom of a step: Back exists only when the step may go back
// and gave a way to; Continue always exists at the trailing edge, enabled by the step's rule,
// and explains itself by its tooltip only while it is disabled.
struct WelcomeNavigation {
    static constexpr std::string_view backTitle = "Back";
    static constexpr std::string_view backSymbol = "chevron.left";
    static constexpr std::string_view continueTitle = "Continue";
    static constexpr std::string_view continueSymbol = "chevron.right";

    bool canGoBack = false;
    bool canContinue = false;
    std::optional<std::string> disabledHint;
    std::function<void()> onBack;
    std::function<void()> onContinue;

    bool showsBack() const { return canGoBack && static_cast<bool>(onBack); }
    bool isContinueEnabled() const { return canContinue; }
    // The hint while Continue is disabled, else empty.
    std::string continueToolTip() const { return canContinue ? std::string() : disabledHint.value_or(std::string()); }

    void back() const
    {
        if (showsBack()) {
            onBack();
        }
    }
    void continueForward() const
    {
        if (canContinue && onContinue) {
            onContinue();
        }
    }
};

}  // namespace quillora
