#pragma once

#include <array>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// The form of the menu-bar popover.
enum class MenuBarDisplayMode {
    minimal,
    detailed,
};

template <>
inline constexpr std::array<MenuBarDisplayMode, 2> allCases<MenuBarDisplayMode>{
    MenuBarDisplayMode::minimal,
    MenuBarDisplayMode::detailed,
};

constexpr std::string_view toRawValue(MenuBarDisplayMode mode)
{
    switch (mode) {
    case MenuBarDisplayMode::minimal: return "minimal";
    case MenuBarDisplayMode::detailed: return "detailed";
    }
    return {};
}

}  // namespace quillora
