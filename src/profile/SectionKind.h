#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quillora {

// The sections of a profile file, in the order of the section table and of the file.
enum class SectionKind : uint32_t {
    tokenTable = 0,
    tokenBytes = 1,
    prefixTrie = 2,
    prefixBuckets = 3,
    specialLists = 4,
    biasTables = 5,
    validation = 6,
};

inline constexpr std::array<SectionKind, 7> allSectionKinds{
    SectionKind::tokenTable,   SectionKind::tokenBytes, SectionKind::prefixTrie, SectionKind::prefixBuckets,
    SectionKind::specialLists, SectionKind::biasTables, SectionKind::validation,
};

// The case name, as error messages print it ("prefixTrie").
constexpr std::string_view caseName(SectionKind kind)
{
    constexpr std::array<std::string_view, 7> names{
        "tokenTable", "tokenBytes", "prefixTrie", "prefixBuckets", "specialLists", "biasTables", "validation",
    };
    return names[static_cast<size_t>(kind)];
}

}  // namespace quillora
