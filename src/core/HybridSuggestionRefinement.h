#pragma once

#include <cstdint>
#include <string>

#include "core/CloudSuggestionProvider.h"
#include "core/FocusedInputIdentity.h"
#include "core/SuggestionResult.h"
#include "foundation/WallTime.h"

namespace quillora {

// A hosted provider's result that arrived for a local suggestion in hybrid mode.
struct HybridSuggestionRefinement {
    // The hosted result.
    SuggestionResult result{};
    // The field the local suggestion was made for.
    FocusedInputIdentity focusedInputIdentity{};
    // The generation of the local request.
    uint64_t generation = 0;
    // The local suggestion text this refines.
    std::string localText{};
    // When the hosted attempt started.
    foundation::WallTime startedAt{};
    CloudSuggestionProvider provider = CloudSuggestionProvider::openAI;

    bool operator==(const HybridSuggestionRefinement&) const = default;
};

}  // namespace quillora
