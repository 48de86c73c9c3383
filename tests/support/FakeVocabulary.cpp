#include "support/FakeVocabulary.h"

#include <stdexcept>

namespace quillora::testing {

FakeVocabulary::FakeVocabulary(std::vector<FakeToken> tokens, std::string fingerprint)
    : tokens_(std::move(tokens)), fingerprint_(std::move(fingerprint))
{
}

FakeVocabulary FakeVocabulary::fromTexts(const std::vector<std::string>& texts)
{
    std::vector<FakeToken> tokens;
    for (const std::string& text : texts) {
        tokens.push_back({.bytes = foundation::utf8Bytes(text), .text = text, .attr = TokenAttr::normal});
    }
    return FakeVocabulary(std::move(tokens));
}

const FakeToken& FakeVocabulary::token(int32_t tokenID) const
{
    if (tokenID < 0 || static_cast<size_t>(tokenID) >= tokens_.size()) {
        throw std::out_of_range("no token " + std::to_string(tokenID) + " in the fake vocabulary");
    }
    return tokens_[static_cast<size_t>(tokenID)];
}

int64_t FakeVocabulary::vocabSize() const { return static_cast<int64_t>(tokens_.size()); }

foundation::Bytes FakeVocabulary::tokenBytes(int32_t tokenID) const
{
    const FakeToken& fake = token(tokenID);
    if (fake.bytesError) {
        throw std::runtime_error(*fake.bytesError);
    }
    return fake.bytes;
}

std::string FakeVocabulary::tokenText(int32_t tokenID) const { return token(tokenID).text; }

TokenAttr FakeVocabulary::tokenAttr(int32_t tokenID) const { return token(tokenID).attr; }

bool FakeVocabulary::isControl(int32_t tokenID) const { return token(tokenID).isControl; }

bool FakeVocabulary::isEOG(int32_t tokenID) const { return token(tokenID).isEOG; }

std::optional<TokenRole> FakeVocabulary::role(int32_t tokenID) const { return token(tokenID).role; }

std::string FakeVocabulary::tokenizerFingerprint() const { return fingerprint_; }

}  // namespace quillora::testing
