#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Bytes.h"

namespace quillora {

// A prompt in the model's own fill-in-the-middle form: infill-prefix token, prefix tokens,
// infill-suffix token, suffix tokens, infill-middle token.
struct FillInMiddlePrompt {
    // The UTF-8 of "<fim_prefix>" + prefix text + "<fim_suffix>" + suffix text +
    // "<fim_middle>", with the whole (shortened) prefix text and the whole suffix text. It
    // identifies the prompt for prompt-cache reuse and is never tokenized.
    foundation::Bytes promptBytes;
    std::vector<int32_t> promptTokens;
    // The typed prefix taken off the end of the prefix text; none when nothing was.
    std::optional<std::string> strippedPrefix;

    bool operator==(const FillInMiddlePrompt&) const = default;
};

}  // namespace quillora
