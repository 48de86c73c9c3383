#pragma once

#include <cstdint>

#include "profile/OptionSet.h"

namespace quillora {

// The ten llama.cpp token attribute bits of a vocabulary entry.
struct TokenAttr : OptionSet<TokenAttr> {
    using OptionSet::OptionSet;

    static const TokenAttr unknown;
    static const TokenAttr unused;
    static const TokenAttr normal;
    static const TokenAttr control;
    static const TokenAttr userDefined;
    static const TokenAttr byte;
    static const TokenAttr normalized;
    static const TokenAttr lstrip;  // strips spaces on its left
    static const TokenAttr rstrip;  // strips spaces on its right
    static const TokenAttr singleWord;

    // The bits above are all that llama.cpp defines; a source drops anything higher.
    static constexpr uint32_t definedBits = 0x3FF;
};

inline constexpr TokenAttr TokenAttr::unknown{1u << 0};
inline constexpr TokenAttr TokenAttr::unused{1u << 1};
inline constexpr TokenAttr TokenAttr::normal{1u << 2};
inline constexpr TokenAttr TokenAttr::control{1u << 3};
inline constexpr TokenAttr TokenAttr::userDefined{1u << 4};
inline constexpr TokenAttr TokenAttr::byte{1u << 5};
inline constexpr TokenAttr TokenAttr::normalized{1u << 6};
inline constexpr TokenAttr TokenAttr::lstrip{1u << 7};
inline constexpr TokenAttr TokenAttr::rstrip{1u << 8};
inline constexpr TokenAttr TokenAttr::singleWord{1u << 9};

}  // namespace quillora
