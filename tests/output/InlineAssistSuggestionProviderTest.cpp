#include "output/InlineAssistSuggestionProvider.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(InlineAssistSuggestionProvider, BaseProviderOffersNoAssist)
{
    const InlineAssistSuggestionProvider& provider = InlineAssistSuggestionProvider::shared();
    EXPECT_EQ(provider.currentToken("Great :smile"), std::nullopt);
    EXPECT_FALSE(provider.isAssistAllowed("Great :smile", ":smile", "com.example.Writer",
                                          SuggestionContextMode::generalWriting));
    EXPECT_EQ(provider.emojiSuggestion("smile", {}), std::nullopt);
    EXPECT_EQ(provider.autocorrectSuggestion("teh ", "com.example.Writer", SuggestionContextMode::generalWriting),
              std::nullopt);
}

TEST(InlineAssistSuggestionProvider, NormalizedShortcodeSpellsAliases)
{
    EXPECT_EQ(InlineAssistSuggestionProvider::normalizedShortcode(" :Thumbs_Up: "), "thumbs-up");
    EXPECT_EQ(InlineAssistSuggestionProvider::normalizedShortcode("red::heart"), "red-heart");
    EXPECT_EQ(InlineAssistSuggestionProvider::normalizedShortcode("a:b"), "a-b");
    EXPECT_EQ(InlineAssistSuggestionProvider::normalizedShortcode(":::"), "");
}

TEST(InlineAssistSuggestionProvider, CodeFenceIsOpenAfterAnOddNumberOfFenceLines)
{
    EXPECT_FALSE(isInsideCodeFence(""));
    EXPECT_TRUE(isInsideCodeFence("```swift\nlet x"));
    EXPECT_TRUE(isInsideCodeFence("text\n   ~~~\ncode"));
    EXPECT_FALSE(isInsideCodeFence("```\ncode\n```\nprose"));
    EXPECT_FALSE(isInsideCodeFence("inline ``` is not a fence line"));
    EXPECT_TRUE(isInsideCodeFence("```"));
}

}  // namespace
}  // namespace quillora
