#include <gtest/gtest.h>

#include <stdexcept>
#include <unordered_set>

#include "profile/ACPFTokenizerDigest.h"
#include "support/FakeVocabulary.h"

namespace quillora {
namespace {

using foundation::Bytes;

ACPFTokenizerDigestValue digestOf(const std::vector<Bytes>& tokens)
{
    return ACPFTokenizerDigest::compute(static_cast<int64_t>(tokens.size()),
                                        [&tokens](int32_t id) { return tokens.at(static_cast<size_t>(id)); });
}

TEST(ACPFTokenizerDigest, EmptyVocabularyHashesTheZeroCount)
{
    // SHA-256 of 00 00 00 00 begins df 3f 61 98 04 a9 2f db 40 57 19 2d c4 3d d7 48.
    const ACPFTokenizerDigestValue digest = digestOf({});
    EXPECT_EQ(digest.lo, 0xdb2fa904'98613fdfULL);
    EXPECT_EQ(digest.hi, 0x48d73dc4'2d195740ULL);
    EXPECT_EQ(digest.description(), "48d73dc42d195740");
}

TEST(ACPFTokenizerDigest, EveryTokenLengthAndOrderCounts)
{
    const ACPFTokenizerDigestValue none = digestOf({});
    const ACPFTokenizerDigestValue oneEmpty = digestOf({Bytes{}});
    const ACPFTokenizerDigestValue ab = digestOf({Bytes{'a'}, Bytes{'b'}});
    const ACPFTokenizerDigestValue ba = digestOf({Bytes{'b'}, Bytes{'a'}});
    // The same bytes split differently: lengths are part of the digest.
    const ACPFTokenizerDigestValue joined = digestOf({Bytes{'a', 'b'}, Bytes{}});
    const std::unordered_set<ACPFTokenizerDigestValue> distinct{none, oneEmpty, ab, ba, joined};
    EXPECT_EQ(distinct.size(), 5u);
    EXPECT_EQ(digestOf({Bytes{'a'}, Bytes{'b'}}), ab);
}

TEST(ACPFTokenizerDigest, DescriptionIsTheHighWordMostSignificantByteFirst)
{
    EXPECT_EQ((ACPFTokenizerDigestValue{.lo = UINT64_MAX, .hi = 0x0102030405060708}).description(), "0102030405060708");
    EXPECT_EQ((ACPFTokenizerDigestValue{.lo = 7, .hi = 0}).description(), "0000000000000000");
}

TEST(ACPFTokenizerDigest, TokenBytesFailureIsPassedOnUnchanged)
{
    std::vector<int32_t> asked;
    const auto failing = [&asked](int32_t id) -> Bytes {
        asked.push_back(id);
        if (id == 1) {
            throw std::runtime_error("Unable to read token bytes (code -7).");
        }
        return Bytes{'x'};
    };
    try {
        ACPFTokenizerDigest::compute(3, failing);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to read token bytes (code -7).");
    }
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1}));
}

TEST(ACPFTokenizerDigest, RejectsSizesOutsideTheFormat)
{
    const auto empty = [](int32_t) { return Bytes{}; };
    EXPECT_THROW(ACPFTokenizerDigest::compute(-1, empty), std::invalid_argument);
    EXPECT_THROW(ACPFTokenizerDigest::compute((int64_t{1} << 31) + 1, empty), std::invalid_argument);
}

TEST(ACPFTokenizerDigest, VocabularySourceGivesTheSameDigest)
{
    const testing::FakeVocabulary vocabulary = testing::FakeVocabulary::fromTexts({"a", "", "\xC4\xA0hello"});
    EXPECT_EQ(ACPFTokenizerDigest::computeForLlamaVocabulary(3, vocabulary),
              digestOf({Bytes{'a'}, Bytes{}, foundation::utf8Bytes("\xC4\xA0hello")}));

    testing::FakeVocabulary broken({{.bytesError = "Unable to read token bytes (code -3)."}});
    EXPECT_THROW(ACPFTokenizerDigest::computeForLlamaVocabulary(1, broken), std::runtime_error);
}

}  // namespace
}  // namespace quillora
