#pragma once

#include <string>

namespace quillora {

// A word or abbreviation the user writes, and the text preferred in its place.
struct PersonalDictionaryEntry {
    std::string trigger{};
    std::string replacement{};

    bool operator==(const PersonalDictionaryEntry&) const = default;
};

} // namespace quillora
