#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Bytes.h"
#include "profile/TokenAttr.h"
#include "profile/TokenRole.h"
#include "profile/TokenizerProbe.h"

namespace quillora {

// The vocabulary of a loaded model as the profile build reads it. Ids run from 0 to
// vocabSize() - 1. Implementations answer the same id the same way on every call.
class VocabIntrospecting {
public:
    virtual ~VocabIntrospecting() = default;

    virtual int64_t vocabSize() const = 0;
    // The token as the model renders it as a piece: no leading-space strip, special tokens
    // not rendered (so control and unknown tokens give no bytes). May throw.
    virtual foundation::Bytes tokenBytes(int32_t tokenID) const = 0;
    // The token's text as the vocabulary stores it.
    virtual std::string tokenText(int32_t tokenID) const = 0;
    virtual TokenAttr tokenAttr(int32_t tokenID) const = 0;
    virtual bool isControl(int32_t tokenID) const = 0;
    virtual bool isEOG(int32_t tokenID) const = 0;
    // The role the vocabulary gives the id, none when it has none.
    virtual std::optional<TokenRole> role(int32_t tokenID) const = 0;
    // 64 lower-case hexadecimal digits identifying the tokenizer's metadata. Never throws.
    virtual std::string tokenizerFingerprint() const = 0;

    // The whole entry: the token's bytes (whose failure is the probe's), its attributes cut
    // to the ten defined bits, its role and the control and end-of-generation tests.
    virtual TokenizerProbe probe(int32_t tokenID) const;
};

}  // namespace quillora
