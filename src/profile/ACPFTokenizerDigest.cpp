#include "profile/ACPFTokenizerDigest.h"

#include <array>
#include <stdexcept>

#include "foundation/Crypto.h"
#include "profile/LittleEndian.h"
#include "profile/VocabIntrospecting.h"

namespace quillora::ACPFTokenizerDigest {
namespace {

constexpr int64_t maximumVocabSize = int64_t{1} << 31;

void feedUInt32(foundation::crypto::Sha256Hasher& hasher, uint32_t value)
{
    const std::array<uint8_t, 4> field{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                       static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    hasher.update(field);
}

}  // namespace

ACPFTokenizerDigestValue compute(int64_t vocabSize, const std::function<foundation::Bytes(int32_t)>& tokenBytes)
{
    if (vocabSize < 0 || vocabSize > maximumVocabSize) {
        throw std::invalid_argument("tokenizer digest: vocabulary size " + std::to_string(vocabSize) +
                                    " is outside 0 to 2147483648");
    }
    foundation::crypto::Sha256Hasher hasher;
    feedUInt32(hasher, static_cast<uint32_t>(vocabSize));
    for (int64_t id = 0; id < vocabSize; ++id) {
        const foundation::Bytes bytes = tokenBytes(static_cast<int32_t>(id));
        if (bytes.size() > UINT32_MAX) {
            throw std::invalid_argument("tokenizer digest: token " + std::to_string(id) + " has " +
                                        std::to_string(bytes.size()) + " bytes, more than 4294967295");
        }
        feedUInt32(hasher, static_cast<uint32_t>(bytes.size()));
        hasher.update(bytes);
    }
    const foundation::crypto::Sha256Digest digest = hasher.finish();
    return {
        .lo = readLittleEndian<uint64_t>(digest, 0),
        .hi = readLittleEndian<uint64_t>(digest, 8),
    };
}

ACPFTokenizerDigestValue computeForLlamaVocabulary(int64_t vocabSize, const VocabIntrospecting& vocabulary)
{
    return compute(vocabSize, [&vocabulary](int32_t id) { return vocabulary.tokenBytes(id); });
}

}  // namespace quillora::ACPFTokenizerDigest
