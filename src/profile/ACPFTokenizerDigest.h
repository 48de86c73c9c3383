#pragma once

// The tokenizer digest ties a profile file to the vocabulary it was built from: SHA-256 over
// the token count and every token's byte string in id order, kept as 128 bits.

#include <cstdint>
#include <functional>

#include "foundation/Bytes.h"
#include "profile/ACPFTokenizerDigestValue.h"

namespace quillora {

class VocabIntrospecting;

namespace ACPFTokenizerDigest {

// The digest of a vocabulary of `vocabSize` tokens whose bytes `tokenBytes` gives for each id.
// An error of `tokenBytes` is passed on unchanged. A size outside 0 to 2^31 throws
// std::invalid_argument, and so does a token of 2^32 bytes or more.
ACPFTokenizerDigestValue compute(int64_t vocabSize, const std::function<foundation::Bytes(int32_t)>& tokenBytes);

// The same digest with the bytes taken from a loaded model's vocabulary source.
ACPFTokenizerDigestValue computeForLlamaVocabulary(int64_t vocabSize, const VocabIntrospecting& vocabulary);

}  // namespace ACPFTokenizerDigest
}  // namespace quillora
