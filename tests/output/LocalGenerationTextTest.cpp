// The text tests of local generation: whole UTF-8 prefixes, completed sentences, visible
// characters and the removal of chat-template markup.

#include "output/LocalGenerationText.h"
#include "local_models/LlamaRuntimeCore.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(ValidUtf8PrefixLength, FindsWholeCutAndInvalidSequences)
{
    const struct {
        foundation::Bytes bytes;
        Utf8PrefixLength expected;
    } cases[] = {
        {{}, {0, Utf8PrefixStatus::complete}},
        {{0x41, 0xC3, 0xA9}, {3, Utf8PrefixStatus::complete}},
        {{0xC3}, {0, Utf8PrefixStatus::incomplete}},
        {{0x41, 0xF0, 0x9F, 0xA6}, {1, Utf8PrefixStatus::incomplete}},
        {{0xC0, 0x80}, {0, Utf8PrefixStatus::invalid}},
        {{0x41, 0xE2, 0x41}, {0, Utf8PrefixStatus::invalid}},
        {{0xF5, 0x80, 0x80, 0x80}, {0, Utf8PrefixStatus::invalid}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validUTF8PrefixLength(c.bytes), c.expected) << ::testing::PrintToString(c.bytes);
    }
}

TEST(EndsWithCompletedSentence, JudgesTheLastCharacterAndTheWordBeforeAFullStop)
{
    const struct {
        const char* text;
        bool ends;
    } cases[] = {
        {"Is it?\" ", true},
        {"Done!", true},
        {"Fertig。", true},
        {"Wait…)", true},
        {"stop;", true},
        {"Hello world.", true},
        {"one a.", true},
        {"Hello world", false},
        {"", false},
        {" ) ", false},
        {".", false},
        {"Ask Mr.", false},
        {"see e.g.", false},
        {"Vgl. z.B.", false},
        {"in Dótt.", false},
        {"John F.", false},
        {"item 3.", false},
        {"So...", true},
        // Closers and ends of other scripts: no-break and ideographic spaces, the right double
        // quotation mark, the white corner bracket, full-width "?", the double danda and the
        // Myanmar section mark.
        {"Done!\u00A0", true},
        {"\u7D42\u308F\u308A\u3002\u3000", true},
        {"He said \u201CYes.\u201D", true},
        {"\u898B\u305F\u3002\u300F", true},
        {"\u672C\u5F53\uFF1F", true},
        {"\u0938\u0924\u094D\u092F\u0965", true},
        {"\u1000\u104B", true},
        {"\u00C9TC.", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(endsWithCompletedSentence(c.text), c.ends) << c.text;
    }
}

TEST(IsGenuineSentenceEnd, CountsTextWithoutEvidenceAsAnEnd)
{
    const struct {
        const char* text;
        bool genuine;
    } cases[] = {
        {"", true},
        {" ) ", true},
        {"Hello", true},
        {".", true},
        {"Thanks.", true},
        {"Wait?", true},
        {"Mr.", false},
        {"page 3.", false},
        {"J.", false},
        {"see e.g.", false},
        {" \u3000\u201D", true},
        {"\u201CYes.\u201D", true},
        {"\u201CMrs.\u201D", false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(isGenuineSentenceEnd(test.text), test.genuine) << test.text;
    }
}

TEST(AlphanumericFolds, CountAndFindEchoesOfTheTextAfterTheCaret)
{
    EXPECT_EQ(characterCountWithinFoldedLength("hello the world", 5), 6u);  // the space weighs nothing
    EXPECT_EQ(characterCountWithinFoldedLength("hello", 0), 0u);
    EXPECT_EQ(characterOffsetOf("naïve idea", "idea"), 6u);
    EXPECT_EQ(characterOffsetOf("naïve", "x"), std::nullopt);

    const struct {
        const char* candidate;
        const char* before;
        const char* after;
        bool echoes;
    } cases[] = {
        {"the world", "Say ", "the world is flat", true},  // the text after the caret starts with it
        {"it is flat today, yes", "Say ", "flat today", true},  // it holds a long text after the caret
        {"it is flat", "Say ", "flat", false},  // too short a text after the caret to count
        {"ab", "Say ", "ab cd", false},  // too short a candidate
        {"rldwide", "Hello wo", "rldwide news", true},  // inside a word
        {"ewsday news", "Hello wo", "rld news today", false},
        {"sandwich", "I like ", "a sandwich", false},  // the caret is not inside a word
        {"something", "Say ", "", false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(echoesTextAfterCaret(test.candidate, test.before, test.after, 3, 8), test.echoes) << test.candidate;
    }
}

TEST(ContainsVisibleCharacter, IgnoresSpacesLineBreaksAndControls)
{
    EXPECT_FALSE(LlamaRuntimeCore::containsVisibleCharacter(""));
    EXPECT_FALSE(LlamaRuntimeCore::containsVisibleCharacter(" \n\t\r\u00A0\u2028\u200B\u0085"));
    EXPECT_TRUE(LlamaRuntimeCore::containsVisibleCharacter("\n a"));
    EXPECT_TRUE(LlamaRuntimeCore::containsVisibleCharacter("\xF0\x9F\xA6\x99"));
}

TEST(RemovingEndOfTurnMarkup, KeepsOnlyTheTextBeforeTheTurnEnds)
{
    const struct {
        const char* text;
        const char* cleaned;
    } cases[] = {
        {"Hello<|im_end|>", "Hello"},
        {"<|im_end|>Hello", "Hello"},
        {" <|eot_id|>", ""},
        {" \n<|end|> <|im_end|>Hi<|endoftext|> there", "Hi"},
        {"<|im_start|>assistant\nSure<end_of_turn>", "assistant\nSure"},
        {"<|start_header_id|>assistant<|end_header_id|>Yes<|eot_id|>", "Yes"},
        {"<|start_header_id|>a\nb<|end_header_id|>Yes", "a\nbYes"},
        {"[INST]Go[/INST] on<|end_of_text|>x", "Go on"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LlamaRuntimeCore::removingEndOfTurnMarkup(c.text), c.cleaned) << c.text;
    }
}

}  // namespace
}  // namespace quillora
