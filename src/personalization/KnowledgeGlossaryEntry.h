#pragma once

#include <string>
#include <vector>

#include "foundation/JsonDecoding.h"
#include "foundation/Uuid.h"
#include "foundation/WallTime.h"

namespace quillora {

// A term the user works with (a product, a feature, a name), its definition and its other
// spellings. Identified by `id`; equality compares every field.
struct KnowledgeGlossaryEntry {
    foundation::Uuid id{};
    std::string term{};
    std::string definition{};
    std::vector<std::string> aliases{};
    // Empty when there is none.
    std::string note{};
    // True for the entries the program itself supplies; those are never stored.
    bool isBuiltIn = false;
    foundation::WallTime createdAt{};
    foundation::WallTime updatedAt{};

    bool operator==(const KnowledgeGlossaryEntry&) const = default;

    // One JSON object with a key per field.
    foundation::Json toJson() const;
    // Strict: throws foundation::JsonDecodingError for a missing key or a value of another type.
    static KnowledgeGlossaryEntry fromJson(const foundation::Json& object);
};

}  // namespace quillora
