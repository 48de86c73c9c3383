#pragma once

#include <string>
#include <vector>

namespace quillora {

// A term the user works with (a product, a feature, a name) and its other spellings.
struct KnowledgeGlossaryEntry {
    std::string term{};
    std::vector<std::string> aliases{};

    bool operator==(const KnowledgeGlossaryEntry&) const = default;
};

} // namespace quillora
