#include <gtest/gtest.h>

#include <stdexcept>

#include "support/FakeVocabulary.h"

namespace quillora {
namespace {

TEST(TokenizerProbe, VocabularySourceProbesEveryPartOfAnEntry)
{
    const testing::FakeVocabulary vocabulary({
        {.bytes = {'h', 'i'}, .text = "hi", .attr = TokenAttr::normal},
        {.bytes = {},
         .text = "</s>",
         .attr = TokenAttr(TokenAttr::control.rawValue | 0x400 | 0x10000),
         .role = TokenRole::eos,
         .isControl = true,
         .isEOG = true},
        {.bytes = {'x'}, .bytesError = "Unable to read token bytes (code -2)."},
    });
    EXPECT_EQ(vocabulary.probe(0), (TokenizerProbe{.tokenID = 0, .bytes = {'h', 'i'}, .attr = TokenAttr::normal}));
    // Bits above the ten defined attribute bits are dropped.
    EXPECT_EQ(vocabulary.probe(1), (TokenizerProbe{.tokenID = 1,
                                                   .bytes = {},
                                                   .attr = TokenAttr::control,
                                                   .role = TokenRole::eos,
                                                   .isControl = true,
                                                   .isEOG = true}));
    try {
        vocabulary.probe(2);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to read token bytes (code -2).");
    }
}

}  // namespace
}  // namespace quillora
