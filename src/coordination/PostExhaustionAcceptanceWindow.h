#pragma once

// The short window after an accept key used up the last chunk of a suggestion, in which a
// further accept key is queued for the follow-up suggestion instead of being passed on.

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/WallTime.h"

namespace quillora::PostExhaustionAcceptanceWindow {

inline constexpr double kDurationSeconds = 0.8;
// How much of the text expected before the caret is kept, in characters.
inline constexpr size_t kExpectedSuffixCharacterCount = 64;

struct Arm {
    foundation::WallTime expiresAt{};
    // The end of the text that stands before the caret once the final chunk has landed.
    std::string expectedPrecedingTextSuffix{};

    // Open from now for kDurationSeconds, expecting the last 64 characters of
    // `expectedPrecedingText`.
    static Arm opening(foundation::WallTime now, std::string_view expectedPrecedingText);

    // Open while `now` is not later than expiresAt.
    bool isOpen(foundation::WallTime now) const { return now <= expiresAt; }

    bool operator==(const Arm&) const = default;
};

}  // namespace quillora::PostExhaustionAcceptanceWindow
