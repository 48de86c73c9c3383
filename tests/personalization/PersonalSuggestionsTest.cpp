#include <gtest/gtest.h>

#include "foundation/VirtualTimeExecutor.h"
#include "personalization/LocalPersonalizationStore.h"
#include "platform/sim/InMemoryKeychain.h"
#include "platform/sim/InMemoryUserDefaults.h"

namespace quillora {
namespace {

using Source = InlineAssistSuggestion::Source;
using Store = LocalPersonalizationStore;

const std::string kQuilloraDefinition =
    "local-first Linux autocomplete app that gives inline ghost-text suggestions across editable fields";

FocusedInputContext field(std::string preceding, std::string bundle = "com.apple.mail", std::string trailing = "")
{
    FocusedInputContext context;
    context.applicationName = "Mail";
    context.bundleIdentifier = std::move(bundle);
    context.precedingText = std::move(preceding);
    context.trailingText = std::move(trailing);
    return context;
}

class PersonalSuggestionsTest : public ::testing::Test {
protected:
    PersonalSuggestionsTest() : store(defaults, Store::makeEncryptionKeyProvider(credentials, false)) {}

    foundation::VirtualTimeExecutor executor;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryKeychain keychain;
    platform::InMemoryUserDefaults credentialDefaults;
    SecureCredentialStore credentials{keychain, credentialDefaults};
    Store store;
};

TEST_F(PersonalSuggestionsTest, ExpandsTypedAndMistypedTriggers)
{
    store.addDictionaryEntry("brb", "be right back", "");
    store.addDictionaryEntry("my addr", "1 Main Street", "");
    store.addDictionaryEntry("addr", "short address", "");
    store.addDictionaryEntry("home addr", "2 Home Road", "");
    store.addDictionaryEntry("adress", "address", "");
    struct Case {
        FocusedInputContext context;
        std::optional<InlineAssistSuggestion> expected;
    };
    const auto dictionary = [](std::string text, int64_t count) {
        return std::optional(InlineAssistSuggestion{std::move(text), count, Source::dictionary});
    };
    const std::vector<Case> cases{
        {field("ok brb"), dictionary("be right back", 3)},
        {field("ok brb "), dictionary("be right back ", 4)},
        {field("ok brv"), dictionary("be right back", 3)},
        {field("ok bbr"), std::nullopt},
        {field("send my adr"), dictionary("1 Main Street", 6)},
        {field("ok brb\n"), std::nullopt},
        {field("at home addr"), dictionary("2 Home Road", 9)},
        {field("the address"), std::nullopt},
        {field("ok brb", "com.apple.mail", "Be Right Back later"), std::nullopt},
        {field("ok brb", "com.microsoft.VSCode"), std::nullopt},
        {field("// ok brb", "com.microsoft.VSCode"), dictionary("be right back", 3)},
        {field("send my addr", "com.microsoft.VSCode"), dictionary("1 Main Street", 7)},
        {field("at 10:30 brb"), std::nullopt},
        {field("ok brb", "com.apple.Terminal"), std::nullopt},
        {field("   "), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.dictionaryMatch(c.context), c.expected)
            << c.context.bundleIdentifier << " | " << c.context.precedingText;
    }
    store.setEnabled(false);
    EXPECT_EQ(store.dictionaryMatch(field("ok brb")), std::nullopt);
}

TEST_F(PersonalSuggestionsTest, ContinuesGlossaryTermsWithTheRightArticle)
{
    struct Case {
        std::string preceding;
        std::optional<InlineAssistSuggestion> expected;
    };
    const auto glossary = [](std::string text, int64_t count) {
        return std::optional(InlineAssistSuggestion{std::move(text), count, Source::glossary});
    };
    const std::vector<Case> cases{
        {"Quillora is", glossary(" a " + kQuilloraDefinition, 0)},
        {"Well, quillora is an", glossary("a " + kQuilloraDefinition, 2)},
        {"Quillora is a ", glossary(" " + kQuilloraDefinition, 0)},
        {"Quillora local memory is",
         glossary(" a local personalization layer for dictionary entries, glossary facts, and short learned phrases",
                  0)},
        {"NotQuillora is", std::nullopt},
        {"```\nQuillora is", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.dictionaryMatch(field(c.preceding)), c.expected) << c.preceding;
    }
    EXPECT_EQ(store.dictionaryMatch(field("Quillora is", "com.apple.Terminal")), std::nullopt);
    EXPECT_EQ(definitionWithArticle("the best app"), "the best app");
    EXPECT_EQ(articleAdjustedDefinition("An ordinary tool", "a"), (PersonalTextInsertion{"an ordinary tool", 1}));
}

TEST_F(PersonalSuggestionsTest, BoundedEditDistance)
{
    struct Case {
        std::string a, b;
        size_t bound, distance;
    };
    const std::vector<Case> cases{
        {"", "abc", 1, 3},           {"brb", "brv", 1, 1},    {"brb", "bbr", 1, 2}, {"kitten", "sitting", 5, 3},
        {"kitten", "sitting", 2, 3}, {"abc", "abcdef", 1, 2}, {"é", "e", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boundedLevenshteinDistance(c.a, c.b, c.bound), c.distance) << c.a << " / " << c.b;
    }
}

TEST_F(PersonalSuggestionsTest, PromptContextListsSectionsInOrder)
{
    store.addDictionaryEntry("Work email", "anna@work.example", "office");
    store.addDictionaryEntry("brb", "be right back", "");
    std::vector<LearnedPhrase> phrases;
    for (int index = 0; index < 4; ++index) {
        phrases.push_back(
            {.phrase = "mail " + std::to_string(index), .bundleIdentifier = "com.apple.mail", .count = 9 - index});
    }
    for (int index = 0; index < 5; ++index) {
        phrases.push_back({.phrase = "any " + std::to_string(index), .count = 4 - index});
    }
    phrases.push_back({.phrase = "notes", .bundleIdentifier = "com.apple.Notes", .count = 1});
    store.setLearnedPhrases(phrases);

    const std::optional<Store::PromptContext> context =
        store.makePersonalizationPromptContext(field("About Quillora. Send it to my email and brv"));
    ASSERT_TRUE(context);
    EXPECT_EQ(
        context->text,
        "Knowledge glossary:\n"
        "- Quillora: " +
            kQuilloraDefinition +
            ". Aliases: Quillora app, Quillora autocomplete, Quillora AI, Quilora, Quillorra, Quillora "
            "autocomplete app. Note: Runs from the system tray, supports x86-64 and ARM64 computers on X11 "
            "desktops, uses local models by default, and keeps dictionary, memory, app profiles, clipboard context, "
            "and screen-aware context local unless the user chooses a cloud provider..\n"
            "\n"
            "Dictionary hints:\n"
            "- When the user writes \"brb\", prefer \"be right back\".\n"
            "- When the user writes \"Work email\", prefer \"anna@work.example\". Note: office.\n"
            "\n"
            "Local writing memory for Mail:\n"
            "- Common phrase: mail 0\n- Common phrase: mail 1\n- Common phrase: mail 2\n- Common phrase: mail 3\n"
            "\n"
            "Local writing memory:\n"
            "- Common phrase: any 0\n- Common phrase: any 1");
    EXPECT_TRUE(context->recognizedPersonalTerms.contains("brb"));
    EXPECT_TRUE(context->recognizedPersonalTerms.contains("notes"));
}

TEST_F(PersonalSuggestionsTest, PromptContextRefusalsAndEdges)
{
    store.addDictionaryEntry("brb", "be right back", "");
    EXPECT_EQ(store.makePersonalizationPromptContext(field("see www.example")), std::nullopt);
    EXPECT_EQ(store.makePersonalizationPromptContext(field("hello", "com.apple.Terminal")), std::nullopt);

    const std::optional<Store::PromptContext> termsOnly = store.makePersonalizationPromptContext(field("hello there"));
    ASSERT_TRUE(termsOnly);
    EXPECT_EQ(termsOnly->text, "");
    EXPECT_EQ(termsOnly->recognizedPersonalTerms, (std::set<std::string>{"brb", "be", "right", "back"}));

    EXPECT_EQ(store.makePersonalizationPromptContext(field("brb in the middle of text")).value().text,
              "Dictionary hints:\n- When the user writes \"brb\", prefer \"be right back\".");
    EXPECT_EQ(store.makePersonalizationPromptContext(field("brv in the middle of text")).value().text, "");
    EXPECT_TRUE(store.matchingGlossaryEntries(field("Quillora. is first")).empty());
    EXPECT_TRUE(store.matchingGlossaryEntries(field("about myquillora app")).empty());

    store.setEnabled(false);
    EXPECT_EQ(store.makePersonalizationPromptContext(field("hello there")), std::nullopt);
}

TEST_F(PersonalSuggestionsTest, PromptContextCapsPhrasesAndListsBundlelessOnce)
{
    std::vector<LearnedPhrase> phrases;
    for (int index = 0; index < 7; ++index) {
        phrases.push_back({.phrase = "p" + std::to_string(index), .count = 9 - index});
    }
    store.setLearnedPhrases(phrases);
    const std::string text = store.makePersonalizationPromptContext(field("hello", " ")).value().text;
    EXPECT_EQ(text.find("Local writing memory:"), std::string::npos);
    EXPECT_NE(text.find("- Common phrase: p5"), std::string::npos);
    EXPECT_EQ(text.find("- Common phrase: p6"), std::string::npos);
}

}  // namespace
}  // namespace quillora
