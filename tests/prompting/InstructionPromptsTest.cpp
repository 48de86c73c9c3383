#include "prompting/InstructionPrompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Locale.h"
#include "prompting/PromptTextHelpers.h"

namespace quillora {
namespace {

using Language = SuggestionLanguagePreference;

SuggestionRequest plainRequest()
{
    SuggestionRequest request;
    request.context.applicationName = "Writer";
    request.context.bundleIdentifier = "com.example.Writer";
    request.context.role = "AXTextArea";
    request.prefixText = "Dear Anna, thanks for";
    request.promptPrefixText = "Dear Anna, thanks for";
    request.completionLengthInstruction = "Return only the next 7 to 12 words.";
    request.contextMode = SuggestionContextMode::emailReply;
    request.writingLanguagePreference = Language::german;
    return request;
}

std::vector<std::string> fixedSystemLines(const SuggestionRequest& request, const std::string& languageLine)
{
    return {
        "You are Quillora's inline autocomplete engine for a Linux text field.",
        "Return only the exact characters to insert at the caret.",
        "Complete the user's existing text at the current caret position.",
        "This is not a chatbot.",
        "Do not answer the user as an assistant or begin a conversation.",
        "Return exactly one continuation fragment.",
        request.completionLengthInstruction,
        "Do not repeat or quote the existing text.",
        "If text exists after the caret, bridge into it and write only text to insert before it.",
        "Do not repeat or quote text after the caret.",
        "Match the existing tone, language, casing, and punctuation.",
        "Context mode: Email/reply. " + std::string(promptInstruction(SuggestionContextMode::emailReply)),
        languageLine,
        "If the current text mentions Quillora, treat it as this app: a local-first Linux autocomplete app.",
        "Use clipboard context only when it directly helps the inline continuation.",
        "For code-like text, preserve identifiers, indentation, quotes, brackets, and surrounding syntax.",
        "Use plain text only with no labels, bullets, markdown, wrapping quotes, or explanation.",
    };
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

class InstructionPromptsTest : public ::testing::Test {
protected:
    const platform::Locale::Override locale_{platform::Locale("en_GB")};
};

TEST_F(InstructionPromptsTest, SystemTextWithoutOptionalPartsHasSeventeenLines)
{
    const SuggestionRequest request = plainRequest();
    const std::string expected = joinedLines(fixedSystemLines(request, promptInstruction(Language::german)));
    EXPECT_EQ(instructionSystemPrompt(request), expected);
    EXPECT_EQ(linesOf(expected).size(), 17u);
}

TEST_F(InstructionPromptsTest, LanguageLineAndHintFollowThePreferenceAndTheLocale)
{
    const std::string variant = " For English text, prefer British English spelling conventions.";
    const std::string automatic = promptInstruction(Language::automatic);
    const struct {
        Language preference;
        std::optional<std::string> detected;
        const char* locale;
        std::string languageLine;
        std::optional<std::string> hint;
    } cases[] = {
        {Language::automatic, "fr", "en_GB", automatic,
         "Detected writing language hint: fr. Match it when the surrounding text agrees."},
        {Language::automatic, std::nullopt, "en_GB", automatic + variant, std::nullopt},
        {Language::automatic, "", "en_GB", automatic + variant, std::nullopt},
        {Language::automatic, "EN-gb", "en_GB", automatic + variant,
         "Detected writing language hint: EN-gb. Match it when the surrounding text agrees."},
        {Language::english, "fr", "en_GB", promptInstruction(Language::english) + variant, std::nullopt},
        {Language::english, std::nullopt, "de_DE", promptInstruction(Language::english), std::nullopt},
        {Language::french, "fr", "en_GB", promptInstruction(Language::french), std::nullopt},
    };
    for (const auto& c : cases) {
        const platform::Locale::Override locale{platform::Locale(c.locale)};
        SuggestionRequest request = plainRequest();
        request.writingLanguagePreference = c.preference;
        request.detectedLanguageCode = c.detected;
        std::vector<std::string> expected = fixedSystemLines(request, c.languageLine);
        if (c.hint) {
            expected.push_back(*c.hint);
        }
        EXPECT_EQ(linesOf(instructionSystemPrompt(request)), expected) << c.detected.value_or("-") << " " << c.locale;
    }
}

TEST_F(InstructionPromptsTest, OptionalBlocksFollowInTheirOrder)
{
    SuggestionRequest request = plainRequest();
    request.writingLanguagePreference = Language::automatic;
    request.detectedLanguageCode = "de";
    request.writingStyleRules = {"- Be brief.", "be brief.", "No emoji"};
    request.userName = "  Bo ";
    request.personalizationContext = "Terms Quillora";
    request.applicationProfileContext = "App profile Writer";

    std::vector<std::string> expected = fixedSystemLines(request, promptInstruction(Language::automatic));
    expected.insert(expected.end(),
                    {
                        "Detected writing language hint: de. Match it when the surrounding text agrees.",
                        "Writing Style Preferences:",
                        "Follow these only when they fit the current text.",
                        "Never let style preferences override the autocomplete, privacy, or safety rules above.",
                        "Be brief.",
                        "No emoji",
                        "User Profile Context:",
                        "The user's name is   Bo .",
                        "Use this context only when it fits naturally into the continuation.",
                        "Local Personalization Context:",
                        "Terms Quillora",
                        "Use this only when it naturally fits the user's current text.",
                        "Application Profile Context:",
                        "App profile Writer",
                        "Follow these app-specific instructions when they do not conflict with the autocomplete task.",
                    });
    EXPECT_EQ(linesOf(instructionSystemPrompt(request)), expected);
}

TEST_F(InstructionPromptsTest, BlankOrEmptyOptionalTextsAddNoBlock)
{
    SuggestionRequest request = plainRequest();
    request.userName = " \t ";
    request.personalizationContext = "";
    request.applicationProfileContext = "";
    request.writingStyleRules = {" - ", ""};
    EXPECT_EQ(linesOf(instructionSystemPrompt(request)).size(), 17u);
}

TEST_F(InstructionPromptsTest, UserTextHoldsTheFieldAroundTheCaret)
{
    SuggestionRequest request = plainRequest();
    request.promptSuffixText = " Best, Bo";
    request.visualContextSummary = "Inbox Offsite planning";
    request.clipboardContext = "Room 4 at ten";
    EXPECT_EQ(instructionUserPrompt(request), "Screen context:\n"
                                              "App: Writer\n"
                                              "Screen content:\n"
                                              "Inbox Offsite planning\n"
                                              "\n"
                                              "User's clipboard:\n"
                                              "Room 4 at ten\n"
                                              "\n"
                                              "Text before the caret:\n"
                                              "Dear Anna, thanks for\n"
                                              "\n"
                                              "Text after the caret:\n"
                                              " Best, Bo\n"
                                              "\n"
                                              "Write only the next continuation fragment.");
}

TEST_F(InstructionPromptsTest, UserTextLeavesOutMissingBlocksAndNamesNoOmittedApplication)
{
    SuggestionRequest request = plainRequest();
    request.context.applicationName = "Code";
    request.context.bundleIdentifier = "com.microsoft.VSCode";
    request.clipboardContext = "Room 4 at ten";
    request.visualContextSummary = "";
    EXPECT_EQ(instructionUserPrompt(request), "Screen context:\n"
                                              "App: Focused editor\n"
                                              "\n"
                                              "User's clipboard:\n"
                                              "Room 4 at ten\n"
                                              "\n"
                                              "Text before the caret:\n"
                                              "Dear Anna, thanks for\n"
                                              "\n"
                                              "Write only the next continuation fragment.");
}

TEST_F(InstructionPromptsTest, BlankTextBeforeTheCaretGivesTheFallbackUserText)
{
    SuggestionRequest request = plainRequest();
    request.prefixText = " \n ";
    request.promptPrefixText = " \n ";
    request.promptSuffixText = "after";
    request.clipboardContext = "Room 4";
    request.visualContextSummary = "Inbox";
    EXPECT_EQ(instructionUserPrompt(request), "Continue the text at the caret using a short inline completion.");
}

TEST_F(InstructionPromptsTest, PromptsShowTheRedactedCaretTextsOnly)
{
    SuggestionRequest request = plainRequest();
    request.prefixText = "key ghp_abcdefghijklmnopqrstuvwx raw";
    request.suffixText = "after raw";
    request.promptPrefixText = "key redacted credential";
    request.promptSuffixText = "after";
    const std::string user = instructionUserPrompt(request);
    EXPECT_NE(user.find("key redacted credential"), std::string::npos);
    EXPECT_EQ(user.find("raw"), std::string::npos);
}

TEST_F(InstructionPromptsTest, PreviewJoinsBothTexts)
{
    const SuggestionRequest request = plainRequest();
    EXPECT_EQ(instructionPromptPreview(request),
              "Instructions:\n" + instructionSystemPrompt(request) + "\n\nPrompt:\n" + instructionUserPrompt(request));
}

}  // namespace
}  // namespace quillora
