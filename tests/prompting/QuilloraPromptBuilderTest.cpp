#include "prompting/QuilloraPromptBuilder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Locale.h"
#include "prompting/ApproximateQuilloraPromptTokenCounter.h"

namespace quillora {
namespace {

using TruncationMode = QuilloraPromptTruncationMode;
using Language = SuggestionLanguagePreference;

const std::string kCompletionInstructions =
    "Continue the writer's text at the caret.\n"
    "Match the existing tone, language, casing, and punctuation.\n"
    "If text exists after the caret, bridge into it and write only text that should be inserted before it.\n"
    "For emails, messages, notes, and forms, continue the draft directly.\n"
    "Use clipboard text only when it fits the current sentence.\n"
    "For code-like text, preserve identifiers, indentation, quotes, brackets, and surrounding syntax.";

QuilloraPromptInputs minimalInputs()
{
    QuilloraPromptInputs inputs;
    inputs.prefixText = "Dear Anna,\nthanks for \t\n ";
    inputs.applicationName = "Mail";
    inputs.completionLengthInstruction = "Return only the next 7 to 12 words.";
    inputs.contextMode = SuggestionContextMode::emailReply;
    inputs.writingLanguagePreference = Language::german;
    inputs.maxPromptTokens = 4096;
    return inputs;
}

QuilloraPromptInputs fullInputs()
{
    QuilloraPromptInputs inputs = minimalInputs();
    inputs.suffixText = " Best, Bo";
    inputs.userName = "Bo";
    inputs.clipboardContext = "Room 4 at ten";
    inputs.personalizationContext = "Terms: Quillora";
    inputs.previousUserInputs = {"See you soon.", "Thanks!"};
    inputs.writingStyleRules = {"- Be brief.", "use Oxford comma"};
    inputs.applicationProfileContext = "App profile: Mail";
    inputs.visualContextSummary = "Subject: Offsite";
    inputs.compatibilityPolicy.customInstructions = "Keep the reply plain.";
    return inputs;
}

std::string policyLines(std::string_view application, SuggestionContextMode mode, Language language)
{
    return "Writing in " + std::string(application) + ".\nContext mode: " + std::string(displayName(mode)) + ". " +
           std::string(promptInstruction(mode)) + "\n" + promptInstruction(language) +
           "\nQuillora is a local-first Linux autocomplete app.";
}

const QuilloraPromptSection& sectionNamed(const std::vector<QuilloraPromptSection>& sections, std::string_view name)
{
    for (const QuilloraPromptSection& section : sections) {
        if (section.name == name) {
            return section;
        }
    }
    throw std::runtime_error("no section " + std::string(name));
}

std::vector<std::string> names(const std::vector<QuilloraPromptSection>& sections)
{
    std::vector<std::string> result;
    for (const QuilloraPromptSection& section : sections) {
        result.push_back(section.name);
    }
    return result;
}

// Prompts name the English variant of the current locale; a German one names none.
class QuilloraPromptBuilderTest : public ::testing::Test {
    const platform::Locale::Override locale_{platform::Locale("de_DE")};
};

TEST_F(QuilloraPromptBuilderTest, MinimalPromptLayout)
{
    const QuilloraPromptBuilder builder(4096);
    const QuilloraPromptInputs inputs = minimalInputs();
    const std::string expected = kCompletionInstructions + "\n" +
                                 policyLines("Mail", SuggestionContextMode::emailReply, Language::german) +
                                 "\n\nReturn only the next 7 to 12 words.\n\nDear Anna,\nthanks for";

    EXPECT_EQ(QuilloraPromptBuilder::renderPrompt(builder.promptSections(inputs)), expected);
    const auto result = builder.build(inputs);
    EXPECT_EQ(result.prompt, expected);
    EXPECT_EQ(result.tokenCount, estimatedTokenCount(expected));
    EXPECT_EQ(names(result.sections), (std::vector<std::string>{"completionInstructions", "requestPolicies",
                                                                "screenContext", "finalInstruction", "beforeCursor"}));
}

TEST_F(QuilloraPromptBuilderTest, EmptyCaretTextAndLengthInstructionLeaveNoEmptyBlock)
{
    const QuilloraPromptBuilder builder(4096);
    QuilloraPromptInputs inputs = minimalInputs();
    inputs.prefixText = "  \n";
    const std::string head =
        kCompletionInstructions + "\n" + policyLines("Mail", SuggestionContextMode::emailReply, Language::german);
    EXPECT_EQ(builder.build(inputs).prompt, head + "\n\nReturn only the next 7 to 12 words.");

    inputs.completionLengthInstruction = "";
    EXPECT_EQ(builder.build(inputs).prompt, head);
}

TEST_F(QuilloraPromptBuilderTest, EverySectionInRenderOrder)
{
    const QuilloraPromptBuilder builder(4096);
    const QuilloraPromptInputs inputs = fullInputs();
    const std::string expected = kCompletionInstructions + "\n" +
                                 policyLines("Mail", SuggestionContextMode::emailReply, Language::german) +
                                 "\n\nKeep the reply plain."
                                 "\n\nWriting style: Be brief., use Oxford comma."
                                 "\n\nWritten by Bo."
                                 "\n\nSee you soon.\nThanks!"
                                 "\n\nTerms: Quillora"
                                 "\n\nApp profile: Mail"
                                 "\n\nNearby on screen: Subject: Offsite\nOn the clipboard: Room 4 at ten\n"
                                 "After the caret:  Best, Bo"
                                 "\n\nReturn only the next 7 to 12 words."
                                 "\n\nDear Anna,\nthanks for";
    const auto result = builder.build(inputs);
    EXPECT_EQ(result.prompt, expected);
    EXPECT_EQ(names(result.sections),
              (std::vector<std::string>{"completionInstructions", "requestPolicies", "compatibilityInstructions",
                                        "writingStyleRules", "userProfile", "previousUserInputs", "personalization",
                                        "applicationProfile", "screenContext", "clipboard", "afterCursor",
                                        "finalInstruction", "beforeCursor"}));
}

TEST_F(QuilloraPromptBuilderTest, SectionParameters)
{
    const QuilloraPromptBuilder builder(4096);
    const auto sections = builder.promptSections(fullInputs());
    const std::vector<QuilloraPromptSection> expected{
        {"completionInstructions", kCompletionInstructions, 100, 48, 192, TruncationMode::none},
        {"requestPolicies", policyLines("Mail", SuggestionContextMode::emailReply, Language::german), 95, 16, 128,
         TruncationMode::none},
        {"writingStyleRules", "Writing style: Be brief., use Oxford comma.", 80, 0, 384, TruncationMode::hard},
        {"userProfile", "Written by Bo.", 75, 0, 96, TruncationMode::hard},
        {"previousUserInputs", "See you soon.\nThanks!", 72, 0, 384, TruncationMode::hard},
        {"personalization", "Terms: Quillora", 70, 0, 384, TruncationMode::hard},
        {"applicationProfile", "App profile: Mail", 68, 0, 384, TruncationMode::hard},
        {"compatibilityInstructions", "Keep the reply plain.", 85, 0, 256, TruncationMode::hard},
        {"screenContext", "Nearby on screen: Subject: Offsite", 60, 0, 512, TruncationMode::preserveStart},
        {"clipboard", "Room 4 at ten", 40, 0, 384, TruncationMode::preserveStart},
        {"afterCursor", " Best, Bo", 90, 0, 512, TruncationMode::preserveStart},
        {"finalInstruction", "Return only the next 7 to 12 words.", 98, 24, 128, TruncationMode::hard},
        {"beforeCursor", "Dear Anna,\nthanks for", 100, 64, 2048, TruncationMode::preserveEnd},
    };
    EXPECT_EQ(sections, expected);
}

TEST_F(QuilloraPromptBuilderTest, SmallBudgetsScaleTheInstructionMaxima)
{
    const QuilloraPromptBuilder builder(4096);
    const struct {
        int64_t maxPromptTokens;
        int64_t instructionsMin, policiesMin, finalMin;
        int64_t instructionsMax, policiesMax, finalMax;
    } cases[] = {
        {300, 24, 8, 12, 75, 75, 75},    {100, 24, 8, 12, 32, 32, 32},     {-5, 24, 8, 12, 32, 32, 32},
        {511, 24, 8, 12, 127, 127, 127}, {512, 48, 16, 24, 192, 128, 128}, {4096, 48, 16, 24, 192, 128, 128},
    };
    for (const auto& c : cases) {
        QuilloraPromptInputs inputs = minimalInputs();
        inputs.maxPromptTokens = c.maxPromptTokens;
        const auto sections = builder.promptSections(inputs);
        EXPECT_EQ(sectionNamed(sections, "completionInstructions").minBudget, c.instructionsMin) << c.maxPromptTokens;
        EXPECT_EQ(sectionNamed(sections, "requestPolicies").minBudget, c.policiesMin) << c.maxPromptTokens;
        EXPECT_EQ(sectionNamed(sections, "finalInstruction").minBudget, c.finalMin) << c.maxPromptTokens;
        EXPECT_EQ(sectionNamed(sections, "completionInstructions").maxBudget, c.instructionsMax) << c.maxPromptTokens;
        EXPECT_EQ(sectionNamed(sections, "requestPolicies").maxBudget, c.policiesMax) << c.maxPromptTokens;
        EXPECT_EQ(sectionNamed(sections, "finalInstruction").maxBudget, c.finalMax) << c.maxPromptTokens;
    }
}

TEST_F(QuilloraPromptBuilderTest, LanguageLineAndHints)
{
    const std::string clause = " For English text, prefer British English spelling conventions.";
    const struct {
        const char* label;
        Language preference;
        std::optional<std::string> detected;
        const char* locale;
        bool expectsClause;
        bool expectsHint;
    } cases[] = {
        {"english", Language::english, std::nullopt, "en_GB", true, false},
        {"english whatever was detected", Language::english, "fr", "en_IE", true, false},
        {"automatic without detection", Language::automatic, std::nullopt, "en_GB", true, false},
        {"automatic with an empty code", Language::automatic, "", "en_GB", true, false},
        {"automatic with English in capitals", Language::automatic, "EN-GB", "en_GB", true, true},
        {"automatic with French", Language::automatic, "fr", "en_GB", false, true},
        {"french", Language::french, "en", "en_GB", false, false},
        {"a locale without an English variant", Language::english, std::nullopt, "de_DE", false, false},
        {"an English locale without a region", Language::english, std::nullopt, "en", false, false},
    };
    for (const auto& c : cases) {
        const platform::Locale::Override locale{platform::Locale(c.locale)};
        const QuilloraPromptBuilder builder(4096);
        QuilloraPromptInputs inputs = minimalInputs();
        inputs.writingLanguagePreference = c.preference;
        inputs.detectedLanguageCode = c.detected;
        std::string expected = policyLines("Mail", SuggestionContextMode::emailReply, c.preference);
        if (c.expectsClause) {
            expected.insert(expected.rfind("\nQuillora is"), clause);
        }
        if (c.expectsHint) {
            expected +=
                "\n- Detected writing language hint: " + *c.detected + ". Match it when the surrounding text agrees.";
        }
        EXPECT_EQ(sectionNamed(builder.promptSections(inputs), "requestPolicies").content, expected) << c.label;
    }

    const QuilloraPromptBuilder builder(4096);
    QuilloraPromptInputs inputs = minimalInputs();
    inputs.localGenerationHint = "Continue from the caret only.";
    EXPECT_TRUE(sectionNamed(builder.promptSections(inputs), "requestPolicies")
                    .content.ends_with("\nQuillora is a local-first Linux autocomplete app.\n"
                                       "- Local generation profile: Continue from the caret only."));
}

TEST_F(QuilloraPromptBuilderTest, OptionalSectionsNeedContent)
{
    const QuilloraPromptBuilder builder(4096);
    QuilloraPromptInputs inputs = minimalInputs();
    inputs.userName = " \n ";
    inputs.writingStyleRules = {" - ", "\n"};
    inputs.clipboardContext = "";
    inputs.personalizationContext = "";
    inputs.applicationProfileContext = "";
    inputs.visualContextSummary = "";
    inputs.compatibilityPolicy.customInstructions = "";
    const auto sections = builder.promptSections(inputs);
    EXPECT_EQ(names(sections), (std::vector<std::string>{"completionInstructions", "requestPolicies", "screenContext",
                                                         "finalInstruction", "beforeCursor"}));
    EXPECT_EQ(sectionNamed(sections, "screenContext").content, "");

    // Blank texts count as present; a padded user name stays as it is.
    inputs.userName = " Ann ";
    inputs.clipboardContext = "  ";
    const auto padded = builder.promptSections(inputs);
    EXPECT_EQ(sectionNamed(padded, "userProfile").content, "Written by  Ann .");
    EXPECT_EQ(sectionNamed(padded, "clipboard").content, "  ");
}

TEST_F(QuilloraPromptBuilderTest, SectionBodies)
{
    const auto body = [](std::string name, std::string content, bool includesBeforeCursor) {
        return QuilloraPromptBuilder::sectionBody({std::move(name), std::move(content), 0, 0, 0, TruncationMode::none},
                                                  includesBeforeCursor);
    };
    for (const char* labelled : {"screenContext", "clipboard", "afterCursor"}) {
        EXPECT_EQ(body(labelled, "text", true), std::nullopt) << labelled;
    }
    EXPECT_EQ(body("beforeCursor", "text", false), std::nullopt);
    EXPECT_EQ(body("beforeCursor", "", true), "");
    EXPECT_EQ(body("beforeCursor", "text", true), "text");
    EXPECT_EQ(body("userProfile", "", true), std::nullopt);
    EXPECT_EQ(body("userProfile", "Written by Bo.", false), "Written by Bo.");
}

TEST_F(QuilloraPromptBuilderTest, RenderOrderIndex)
{
    const char* order[] = {"completionInstructions",
                           "requestPolicies",
                           "compatibilityInstructions",
                           "writingStyleRules",
                           "userProfile",
                           "previousUserInputs",
                           "personalization",
                           "applicationProfile",
                           "screenContext",
                           "clipboard",
                           "afterCursor",
                           "finalInstruction",
                           "beforeCursor"};
    for (size_t index = 0; index < std::size(order); ++index) {
        EXPECT_EQ(QuilloraPromptBuilder::renderOrderIndex(order[index]), index) << order[index];
    }
    EXPECT_EQ(QuilloraPromptBuilder::renderOrderIndex("unknown"), std::size(order));
}

TEST_F(QuilloraPromptBuilderTest, OnlyLabelledLinesWithContentJoinTheGatheredBlock)
{
    const auto section = [](std::string name, std::string content) {
        return QuilloraPromptSection{std::move(name), std::move(content), 0, 0, 0, TruncationMode::none};
    };
    const QuilloraPromptSection screen = section("screenContext", "Nearby on screen: board");
    const QuilloraPromptSection emptyClipboard = section("clipboard", "");
    const QuilloraPromptSection after = section("afterCursor", "see you");
    const QuilloraPromptSection length = section("finalInstruction", "Return only the next 7 to 12 words.");
    const QuilloraPromptSection before = section("beforeCursor", "Hi");
    const struct {
        const char* name;
        std::vector<QuilloraPromptSection> sections;
        std::string expected;
    } cases[] = {
        // An emptied context section closes the lines gathered before it as a block.
        {"empty clipboard between two context lines",
         {screen, emptyClipboard, after, length, before},
         "Nearby on screen: board\n\nAfter the caret: see you\n\nReturn only the next 7 to 12 words.\n\nHi"},
        {"empty clipboard at the start",
         {emptyClipboard, screen, section("clipboard", "copied"), after, length},
         "Nearby on screen: board\nOn the clipboard: copied\nAfter the caret: see you\n\n"
         "Return only the next 7 to 12 words."},
        {"empty clipboard after a block",
         {section("requestPolicies", "policies"), emptyClipboard, section("userProfile", "Written by Bo."), after},
         "policies\n\nWritten by Bo.\n\nAfter the caret: see you"},
        {"empty clipboard at the end",
         {screen, after, emptyClipboard},
         "Nearby on screen: board\nAfter the caret: see you"},
        {"empty screen and caret texts",
         {section("screenContext", ""), emptyClipboard, length, section("beforeCursor", "")},
         "Return only the next 7 to 12 words."},
        // Lines gathered at the start open the prompt; an empty block still flushes them.
        {"empty block flushes",
         {section("clipboard", "copied"), section("afterCursor", "rest"), section("finalInstruction", ""),
          section("beforeCursor", "")},
         "On the clipboard: copied\nAfter the caret: rest"},
        {"nothing", {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuilloraPromptBuilder::renderPrompt(c.sections), c.expected) << c.name;
    }
}

TEST_F(QuilloraPromptBuilderTest, AClipboardEmptiedByTheBudgetSeparatesTheScreenFromTheTextAfterTheCaret)
{
    std::string before;
    std::string after;
    for (int index = 0; index < 400; ++index) {
        before += "word" + std::to_string(index % 10) + " ";
        after += index < 200 ? "see" + std::to_string(index % 10) + " " : "";
    }
    QuilloraPromptInputs inputs;
    inputs.applicationName = "Mail";
    inputs.completionLengthInstruction = "Return only the next 7 to 12 words.";
    inputs.prefixText = before;
    inputs.suffixText = after;
    inputs.visualContextSummary = "board";
    inputs.clipboardContext = "Room 4 at ten";
    inputs.maxPromptTokens = 169;

    const auto result = QuilloraPromptBuilder(4096).build(inputs);
    ASSERT_EQ(sectionNamed(result.sections, "clipboard").content, "");
    ASSERT_EQ(sectionNamed(result.sections, "screenContext").content, "Nearby on screen: board");
    EXPECT_NE(result.prompt.find("\n\nNearby on screen: board\n\nAfter the caret: see0 see1"), std::string::npos)
        << result.prompt;
    EXPECT_EQ(result.prompt.find("On the clipboard"), std::string::npos);
}

TEST_F(QuilloraPromptBuilderTest, RejectsAMissingCounter)
{
    EXPECT_THROW(QuilloraPromptBuilder(4096, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace quillora
