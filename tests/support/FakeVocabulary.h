#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Bytes.h"
#include "profile/VocabIntrospecting.h"

namespace quillora::testing {

// One entry of an in-memory vocabulary.
struct FakeToken {
    foundation::Bytes bytes{};
    std::string text{};
    TokenAttr attr{};
    std::optional<TokenRole> role{};
    bool isControl = false;
    bool isEOG = false;
    // When set, reading the token's bytes throws std::runtime_error with this message.
    std::optional<std::string> bytesError{};
};

// A vocabulary held in memory, for tests of the code that reads a model's vocabulary.
class FakeVocabulary : public VocabIntrospecting {
public:
    explicit FakeVocabulary(std::vector<FakeToken> tokens, std::string fingerprint = std::string(64, '0'));

    // A vocabulary of plain tokens with these texts as their bytes and stored texts.
    static FakeVocabulary fromTexts(const std::vector<std::string>& texts);

    int64_t vocabSize() const override;
    foundation::Bytes tokenBytes(int32_t tokenID) const override;
    std::string tokenText(int32_t tokenID) const override;
    TokenAttr tokenAttr(int32_t tokenID) const override;
    bool isControl(int32_t tokenID) const override;
    bool isEOG(int32_t tokenID) const override;
    std::optional<TokenRole> role(int32_t tokenID) const override;
    std::string tokenizerFingerprint() const override;

private:
    const FakeToken& token(int32_t tokenID) const;

    std::vector<FakeToken> tokens_;
    std::string fingerprint_;
};

}  // namespace quillora::testing
