#pragma once

#include <string>

namespace quillora {

// A short text the user accepted from a suggestion.
struct LearnedPhrase {
    std::string phrase{};

    bool operator==(const LearnedPhrase&) const = default;
};

} // namespace quillora
