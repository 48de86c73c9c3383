#pragma once

// A set of bit flags over an unsigned integer, with the flags as named static members of the
// deriving type:
//
//     struct Fruit : OptionSet<Fruit> {
//         using OptionSet::OptionSet;
//         static const Fruit apple;
//     };
//     inline constexpr Fruit Fruit::apple{1};

#include <concepts>
#include <cstdint>

namespace quillora {

template <typename Derived, std::unsigned_integral Raw = uint32_t>
struct OptionSet {
    Raw rawValue = 0;

    constexpr OptionSet() = default;
    constexpr explicit OptionSet(Raw raw) : rawValue(raw) {}

    // Every member of `members` is in the set.
    constexpr bool contains(Derived members) const { return (rawValue & members.rawValue) == members.rawValue; }
    // At least one member of `members` is in the set.
    constexpr bool containsAny(Derived members) const { return (rawValue & members.rawValue) != 0; }
    constexpr void insert(Derived members) { rawValue = static_cast<Raw>(rawValue | members.rawValue); }

    friend constexpr Derived operator|(Derived a, Derived b)
    {
        return Derived(static_cast<Raw>(a.rawValue | b.rawValue));
    }
    friend constexpr Derived operator&(Derived a, Derived b)
    {
        return Derived(static_cast<Raw>(a.rawValue & b.rawValue));
    }

    constexpr bool operator==(const OptionSet&) const = default;
};

}  // namespace quillora
