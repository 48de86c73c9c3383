#pragma once

#include <array>
#include <string_view>

namespace quillora {

// The pages of onboarding in their fixed order; the raw value is the position, from 0.
enum class WelcomeStep {
    welcome = 0,
    permissions = 1,
    chooseModel = 2,
    done = 3,
};

inline constexpr std::array<WelcomeStep, 4> allWelcomeSteps{
    WelcomeStep::welcome,
    WelcomeStep::permissions,
    WelcomeStep::chooseModel,
    WelcomeStep::done,
};

constexpr int toRawValue(WelcomeStep step) { return static_cast<int>(step); }

// The sidebar's name of the step.
constexpr std::string_view sidebarTitle(WelcomeStep step)
{
    switch (step) {
    case WelcomeStep::welcome: return "Welcome";
    case WelcomeStep::permissions: return "Permissions";
    case WelcomeStep::chooseModel: return "Engine";
    case WelcomeStep::done: return "Ready";
    }
    return {};
}

// The sidebar's symbol of the step while it is not complete.
constexpr std::string_view sidebarSymbol(WelcomeStep step)
{
    switch (step) {
    case WelcomeStep::welcome: return "sparkle.magnifyingglass";
    case WelcomeStep::permissions: return "checkmark.shield";
    case WelcomeStep::chooseModel: return "cpu";
    case WelcomeStep::done: return "checkmark.seal";
    }
    return {};
}

}  // namespace quillora
