#include "output/SuggestionSuppressionEvaluation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/Bytes.h"
#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using Reason = SuggestionSuppressionReason;

// Knows a fixed list of words; records every word it is asked about.
class ListRecognizer : public SynchronousWordRecognizing {
public:
    explicit ListRecognizer(std::set<std::string> words) : words_(std::move(words)) {}

    bool isValidWord(std::string_view word, std::optional<std::string_view>) const override
    {
        asked.emplace_back(word);
        return words_.contains(std::string(word));
    }
    bool hasCompletion(std::string_view prefix, std::optional<std::string_view>) const override
    {
        asked.emplace_back(prefix);
        return std::any_of(words_.begin(), words_.end(),
                           [prefix](const std::string& word) { return word.starts_with(prefix); });
    }

    mutable std::vector<std::string> asked;

private:
    std::set<std::string> words_;
};

SuggestionRequest requestIn(std::string bundleIdentifier, std::string before, std::string after = {})
{
    SuggestionRequest request = testing::fieldRequest(std::move(before), std::move(after));
    request.context.bundleIdentifier = std::move(bundleIdentifier);
    return request;
}

TEST(SuggestionSuppressionEvaluationTest, FieldPolicyComesFirst)
{
    SuggestionRequest secure = testing::fieldRequest("Password ");
    secure.context.isSecure = true;
    secure.context.bundleIdentifier = "com.microsoft.Excel";  // would also disable completion
    EXPECT_EQ(suppressionReason("hunter2", secure, nullptr), Reason::secureFieldExcluded);

    EXPECT_EQ(suppressionReason("text", requestIn("com.1password.1password", "Note "), nullptr),
              Reason::secureFieldExcluded);
    SuggestionRequest vaultPage = testing::fieldRequest("Note ");
    vaultPage.context.bundleIdentifier = "com.google.Chrome";
    vaultPage.context.webContext = FocusedWebContext{.domain = "vault.bitwarden.com"};
    EXPECT_EQ(suppressionReason("text", vaultPage, nullptr), Reason::secureFieldExcluded);

    EXPECT_EQ(suppressionReason("text", requestIn("com.microsoft.Excel", "Note "), nullptr),
              Reason::completionsDisabled);
    EXPECT_EQ(suppressionReason("text", requestIn("com.apple.Terminal", "ls "), nullptr), Reason::completionsDisabled);
    EXPECT_EQ(suppressionReason("text", requestIn("com.apple.Notes", "Note ", " \n\t"), nullptr), std::nullopt);
}

TEST(SuggestionSuppressionEvaluationTest, UnsafeAndJunkText)
{
    EXPECT_EQ(suppressionReason("bad\uFFFD", testing::fieldRequest("Note "), nullptr), Reason::unsafeInlineScalar);
    EXPECT_EQ(suppressionReason("..... yes", testing::fieldRequest("Wait."), nullptr), std::nullopt);
    EXPECT_EQ(suppressionReason("..... yes", testing::fieldRequest("Wait"), nullptr), Reason::junkCharacterRun);

    const std::vector<std::tuple<std::string_view, std::string_view, bool>> cases = {
        {"..... yes", "Wait.", false},  // the user is typing the row
        {"..... yes", "Wait", true},
        {"ok ....", "Wait.", true},  // excused only at the start
        {"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", "", false},
        {"aaaa", "", false},
        {"1111", "", false},
        {"    x", "", false},
        {"!!!", "", false},
        {"####", "", true},
        {"==== x", "", true},
        {"!", "", false},
    };
    for (const auto& [candidate, before, junk] : cases) {
        EXPECT_EQ(containsJunkCharacterRun(candidate, before), junk) << candidate << " after " << before;
    }
}

TEST(SuggestionSuppressionEvaluationTest, RequiredPrefixOfLocalGeneration)
{
    // "Hello" alone has no word split, so the generation must start with the token itself.
    EXPECT_EQ(suppressionReason(" there", testing::fieldRequest("Hello"), nullptr), Reason::requiredPrefixNotSatisfied);
    EXPECT_EQ(suppressionReason("Hello there", testing::fieldRequest("Hello"), nullptr), std::nullopt);
    EXPECT_EQ(suppressionReason("Hel", testing::fieldRequest("Hello"), nullptr), std::nullopt);
    // With a word split the candidate may be the continuation after the partial word.
    EXPECT_EQ(suppressionReason(" world", testing::fieldRequest("Hello wor"), nullptr), std::nullopt);
    EXPECT_EQ(suppressionReason("ld", testing::fieldRequest("Hello wor"), nullptr), std::nullopt);

    const SuggestionRequest split = testing::fieldRequest("Hello wor");
    const foundation::Bytes prefix = foundation::utf8Bytes(" wor");
    EXPECT_TRUE(satisfiesRequiredPrefix("anything", {}, split));
    EXPECT_TRUE(satisfiesRequiredPrefix(" wo", prefix, split));
    EXPECT_FALSE(satisfiesRequiredPrefix("x", prefix, testing::fieldRequest("Hello wor", "after")));
    EXPECT_EQ(strippingRequiredPrefix(" wor ld", prefix), "ld");
    EXPECT_EQ(strippingRequiredPrefix("ld", prefix), "ld");
    EXPECT_EQ(strippingRequiredPrefix(" wor ld", foundation::Bytes{0xFF}), " wor ld");
}

TEST(SuggestionSuppressionEvaluationTest, RepeatsOfTheTextAfterTheCaret)
{
    const std::vector<std::tuple<std::string, std::string, std::string, std::optional<Reason>>> cases = {
        {"World", "Hello ", "world is big", Reason::duplicatesAfterCursor},
        {"ok", "Hello ", "ok then", std::nullopt},  // too short to judge
        {"I will see you soon then", "Hello ", "see you soon", Reason::duplicatesAfterCursor},
        {"want something", "I want", "xsomething else", Reason::duplicatesAfterCursor},
        {"something", "I want ", "xsomething else", std::nullopt},
        {"tomorrow", "See you ", "today", std::nullopt},
    };
    for (const auto& [candidate, before, after, reason] : cases) {
        EXPECT_EQ(suppressionReason(candidate, testing::fieldRequest(before, after), nullptr), reason) << candidate;
    }
}

TEST(SuggestionSuppressionEvaluationTest, WordAtTheCaret)
{
    const ListRecognizer recognizer({"the", "there", "cat"});
    const SuggestionRequest typing = testing::fieldRequest("I saw teh");
    // Closing the word into an unknown word.
    EXPECT_EQ(suppressionReason("re cat", typing, &recognizer), Reason::currentWordLooksLikeTypo);
    EXPECT_EQ(recognizer.asked, std::vector<std::string>{"tehre"});
    // Leaving it open with no word that could complete it.
    EXPECT_EQ(suppressionReason("re", typing, &recognizer), Reason::currentWordHasNoValidCompletion);

    const SuggestionRequest valid = testing::fieldRequest("I saw the");
    EXPECT_EQ(suppressionReason("re cat", valid, &recognizer), std::nullopt);
    EXPECT_EQ(suppressionReason("r", valid, &recognizer), std::nullopt);  // "ther" completes to "there"
    // A word the field already contains is never a typo.
    EXPECT_EQ(suppressionReason("re cat", testing::fieldRequest("tehre? I saw teh"), &recognizer), std::nullopt);
    // The partial word ended as it stands and a capitalised word begun.
    EXPECT_EQ(suppressionReason(" teh The", typing, &recognizer), Reason::currentWordHasNoValidCompletion);

    SuggestionRequest code = typing;
    code.contextMode = SuggestionContextMode::codeEditor;  // no word split: the prefix is "teh"
    EXPECT_EQ(suppressionReason("tehre cat", code, &recognizer), std::nullopt);
    EXPECT_EQ(suppressionReason("re cat", typing, nullptr), std::nullopt);
}

TEST(SuggestionSuppressionEvaluationTest, OptimisticContextPlacesTheCaretAfterTheNewText)
{
    FocusedInputContext current = testing::fieldContext("Hi", "after");
    current.axFontPointSize = 13;
    const FocusedInputContext predicted = optimisticFocusContext(current, "Hi th\u00E9re \U0001F600");
    EXPECT_EQ(predicted.precedingText, "Hi th\u00E9re \U0001F600");
    EXPECT_EQ(predicted.selection, (CharacterRange{.location = 11, .length = 0}));
    EXPECT_EQ(predicted.caretRect, current.caretRect);
    EXPECT_EQ(predicted.axFontPointSize, std::nullopt);
    EXPECT_EQ(predicted.trailingText, "after");
    EXPECT_EQ(predicted.generation, current.generation);

    const foundation::Rect moved{1, 2, 3, 4};
    EXPECT_EQ(optimisticFocusContext(current, "x", moved).caretRect, moved);
}

TEST(SuggestionSuppressionEvaluationTest, BundleIdentifierDisableRules)
{
    const std::set<std::string> disabled{"com.example.*", "org.blocked", "org.both"};
    const std::set<std::string> enabled{"com.example.allowed", "org.both"};
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {"org.blocked", true},       {"org.both", true},  // the disabled list wins
        {"com.example.notes", true}, {"com.example.allowed", false},
        {"com.example", false},      {"COM.EXAMPLE.notes", false},
        {"org.other", false},
    };
    for (const auto& [identifier, isDisabled] : cases) {
        EXPECT_EQ(isBundleIdentifierDisabled(identifier, disabled, enabled), isDisabled) << identifier;
    }
}

}  // namespace
}  // namespace quillora
