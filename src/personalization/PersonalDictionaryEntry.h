#pragma once

#include <string>

#include "foundation/JsonDecoding.h"
#include "foundation/Uuid.h"
#include "foundation/WallTime.h"

namespace quillora {

// A word or abbreviation the user writes, and the text preferred in its place. Identified by
// `id`; equality compares every field.
struct PersonalDictionaryEntry {
    foundation::Uuid id{};
    std::string trigger{};
    std::string replacement{};
    // Empty when there is none.
    std::string note{};
    foundation::WallTime createdAt{};
    foundation::WallTime updatedAt{};

    bool operator==(const PersonalDictionaryEntry&) const = default;

    // One JSON object with a key per field.
    foundation::Json toJson() const;
    // Strict: throws foundation::JsonDecodingError for a missing key or a value of another type.
    static PersonalDictionaryEntry fromJson(const foundation::Json& object);
};

}  // namespace quillora
