#pragma once

// Enumerations stored and exchanged by a raw string. Each such enumeration declares a
// `constexpr std::string_view toRawValue(E)` next to it and specializes `allCases<E>` with
// its cases in declaration order; `fromRawValue<E>` then turns a stored string back into a
// case, giving none for a string that names no case (callers fall back to their default).

#include <array>
#include <optional>
#include <string_view>

namespace quillora {

// Specialized by every raw-string enumeration (the primary template is never used).
template <typename E>
inline constexpr std::array<E, 0> allCases{};

template <typename E>
constexpr std::optional<E> fromRawValue(std::string_view rawValue)
{
    static_assert(!allCases<E>.empty(), "allCases<E> is not specialized for this enumeration");
    for (const E value : allCases<E>) {
        if (toRawValue(value) == rawValue) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace quillora
