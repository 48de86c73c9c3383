#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "profile/CompletionMode.h"
#include "profile/TokenProfileRecord.h"
#include "profile/TokenStopBehavior.h"

namespace quillora {

// The per-token questions the decoder asks of a model's autocomplete profile. Token ids are
// signed 32-bit; an id outside the vocabulary gets a fixed neutral answer, never an error.
class AutocompleteProfile {
public:
    virtual ~AutocompleteProfile() = default;

    virtual int64_t vocabularySize() const = 0;
    // The tokenizer digest's text form.
    virtual const std::string& tokenizerHash() const = 0;
    virtual std::optional<TokenProfileRecord> record(int32_t tokenID) const = 0;
    // Whether the token must not be offered in the mode (in a field of several lines).
    virtual bool isSuppressed(int32_t tokenID, CompletionMode mode) const = 0;
    // The token's bias in the mode (in a field of several lines).
    virtual float bias(int32_t tokenID, CompletionMode mode) const = 0;
    virtual int64_t displayWidth(int32_t tokenID) const = 0;
    virtual TokenStopBehavior stopBehavior(int32_t tokenID) const = 0;
    // Whether the token's bytes and the bytes still to be matched agree as far as both go:
    // either is a prefix of the other. An empty remaining prefix matches every id.
    virtual bool matchesRemainingPrefix(int32_t tokenID, std::span<const uint8_t> remainingPrefix) const = 0;
};

}  // namespace quillora
