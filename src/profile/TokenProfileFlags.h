#pragma once

#include <cstdint>

#include "profile/OptionSet.h"

namespace quillora {

// What kind of token a profile record describes. The seven flags that have a special list of
// the same name (SpecialList) also place the token in that list.
struct TokenProfileFlags : OptionSet<TokenProfileFlags> {
    using OptionSet::OptionSet;

    static const TokenProfileFlags special;
    static const TokenProfileFlags excluded;  // never offered; left out of the trie and buckets
    static const TokenProfileFlags stop;
    static const TokenProfileFlags whitespace;
    static const TokenProfileFlags newline;
    static const TokenProfileFlags wordStart;
    static const TokenProfileFlags wordContinuation;
    static const TokenProfileFlags punctuation;
    static const TokenProfileFlags sentenceEnd;
    static const TokenProfileFlags emoji;
    static const TokenProfileFlags chatMarker;
    static const TokenProfileFlags invalidUTF8;
};

inline constexpr TokenProfileFlags TokenProfileFlags::special{1u << 0};
inline constexpr TokenProfileFlags TokenProfileFlags::excluded{1u << 1};
inline constexpr TokenProfileFlags TokenProfileFlags::stop{1u << 2};
inline constexpr TokenProfileFlags TokenProfileFlags::whitespace{1u << 3};
inline constexpr TokenProfileFlags TokenProfileFlags::newline{1u << 4};
inline constexpr TokenProfileFlags TokenProfileFlags::wordStart{1u << 5};
inline constexpr TokenProfileFlags TokenProfileFlags::wordContinuation{1u << 6};
inline constexpr TokenProfileFlags TokenProfileFlags::punctuation{1u << 7};
inline constexpr TokenProfileFlags TokenProfileFlags::sentenceEnd{1u << 8};
inline constexpr TokenProfileFlags TokenProfileFlags::emoji{1u << 9};
inline constexpr TokenProfileFlags TokenProfileFlags::chatMarker{1u << 10};
inline constexpr TokenProfileFlags TokenProfileFlags::invalidUTF8{1u << 11};

}  // namespace quillora
