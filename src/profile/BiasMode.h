#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quillora {

// The per-mode bias tables of a profile, in their stored order.
enum class BiasMode : uint32_t {
    prose = 0,
    code = 1,
    terminal = 2,
    emoji = 3,
    correction = 4,
    singleLine = 5,
};

inline constexpr std::array<BiasMode, 6> allBiasModes{
    BiasMode::prose, BiasMode::code, BiasMode::terminal, BiasMode::emoji, BiasMode::correction, BiasMode::singleLine,
};

// The case name ("singleLine"), as messages and build counts use it.
constexpr std::string_view caseName(BiasMode mode)
{
    constexpr std::array<std::string_view, 6> names{"prose", "code", "terminal", "emoji", "correction", "singleLine"};
    return names[static_cast<size_t>(mode)];
}

}  // namespace quillora
