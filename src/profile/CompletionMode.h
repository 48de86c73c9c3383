#pragma once

#include <array>
#include <string_view>

#include "profile/BiasMode.h"

namespace quillora {

// The kind of text being completed, as the mode-dependent profile queries take it. Each mode
// reads the bias table of the same name; the singleLine table has no mode of its own and is
// reached through the queries' single-line flag.
enum class CompletionMode {
    prose,
    code,
    terminal,
    emoji,
    correction,
};

inline constexpr std::array<CompletionMode, 5> allCompletionModes{
    CompletionMode::prose, CompletionMode::code,       CompletionMode::terminal,
    CompletionMode::emoji, CompletionMode::correction,
};

constexpr BiasMode biasMode(CompletionMode mode)
{
    constexpr std::array<BiasMode, 5> modes{BiasMode::prose, BiasMode::code, BiasMode::terminal, BiasMode::emoji,
                                            BiasMode::correction};
    return modes[static_cast<size_t>(mode)];
}

}  // namespace quillora
