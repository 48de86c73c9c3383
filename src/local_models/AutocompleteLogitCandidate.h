#pragma once

#include <cstdint>

namespace quillora {

// One entry of a logit row: a token id with its raw logit.
struct AutocompleteLogitCandidate {
    int32_t tokenIndex = 0;
    float logit = 0;

    bool operator==(const AutocompleteLogitCandidate&) const = default;
};

}  // namespace quillora
