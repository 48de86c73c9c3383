#include "prompting/ContextModeInference.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillora {
namespace {

using Mode = SuggestionContextMode;

FocusedInputContext fieldOf(std::string bundleIdentifier, std::string applicationName)
{
    FocusedInputContext context;
    context.bundleIdentifier = std::move(bundleIdentifier);
    context.applicationName = std::move(applicationName);
    context.role = "AXTextArea";
    return context;
}

struct InferenceCase {
    std::string bundleIdentifier;
    std::string applicationName;
    std::string prefix;
    std::string suffix;
    std::optional<std::string> screen;
    Mode expected;
};

TEST(ContextModeInference, FirstMatchingRuleDecides)
{
    const std::string writer = "com.example.Writer";
    const InferenceCase cases[] = {
        // Mixed scripts, or romanised Hindi beside English words, in any application.
        {writer, "Writer", "Kal मिलते हैं for the", "", std::nullopt, Mode::multilingualCodeSwitching},
        {"com.microsoft.VSCode", "Code", "kal meeting hai", "", std::nullopt, Mode::multilingualCodeSwitching},
        {writer, "Writer", "Shalom שלום and welcome", "", std::nullopt, Mode::multilingualCodeSwitching},
        // An agent prompt in a terminal, unless the line looks like a shell command.
        {"com.apple.Terminal", "Terminal", "claude fix the failing tests", "", std::nullopt, Mode::terminalAIPrompt},
        {"com.apple.Terminal", "Terminal", "claude sudo make", "", std::nullopt, Mode::codeEditor},
        {"com.apple.Terminal", "Terminal", "codex read ~/notes", "", std::nullopt, Mode::codeEditor},
        {writer, "Writer", "ask claude to summarise", "", std::nullopt, Mode::generalWriting},
        // Code editors and code on the last line.
        {"com.microsoft.VSCode", "Code", "    // compute the", "", std::nullopt, Mode::codeCommentDocstring},
        {"com.microsoft.VSCode", "Code", "explain this function", "", std::nullopt, Mode::codeEditorSidebarChat},
        {"com.microsoft.VSCode", "Code", "total = a", "", std::nullopt, Mode::codeEditor},
        {writer, "Writer", "if (a < b) {", "", std::nullopt, Mode::codeEditor},
        {writer, "Writer", "git commit -m fix", "", std::nullopt, Mode::codeEditor},
        {writer, "Writer", "import numpy as np", "", std::nullopt, Mode::codeEditor},
        {writer, "Writer", "\"\"\" Returns the", "", std::nullopt, Mode::codeCommentDocstring},
        // Prose modes.
        {writer, "Writer", "You are a helpful", "", std::nullopt, Mode::aiPrompt},
        {"com.tinyspeck.slackmacgap", "Slack", "See you", "", std::nullopt, Mode::chatMessage},
        {"com.apple.MobileSMS", "Nachrichten", "See you", "", std::nullopt, Mode::chatMessage},
        {"com.apple.mail", "Mail", "Dear Anna,", "", std::nullopt, Mode::emailReply},
        {"com.microsoft.Outlook", "Microsoft Outlook", "Hi", "", std::nullopt, Mode::emailReply},
        {writer, "Writer", "Hi Bo,", "Kind regards", std::nullopt, Mode::emailReply},
        {writer, "Writer", "Sorry to hear about the refund", "", std::nullopt, Mode::supportReply},
        {writer, "Writer", "Sounds good, I will", "", "GitHub discussion thread", Mode::chatMessage},
        {writer, "Writer", "Sounds good, I will", "", std::nullopt, Mode::generalWriting},
        {writer, "Writer", "Sounds good, I will", "", "Weather forecast", Mode::generalWriting},
        {writer, "Writer", "Our launch is", "", std::nullopt, Mode::marketingSocial},
        {"md.obsidian", "Obsidian", "Today I", "", std::nullopt, Mode::notesDocs},
        {writer, "Writer", "Meeting notes for", "", std::nullopt, Mode::notesDocs},
        {writer, "Writer", "The weather today is", "", std::nullopt, Mode::generalWriting},
        {writer, "Writer", "", "", std::nullopt, Mode::generalWriting},
    };
    for (const InferenceCase& c : cases) {
        EXPECT_EQ(inferredContextMode(fieldOf(c.bundleIdentifier, c.applicationName), c.prefix, c.suffix, c.screen),
                  c.expected)
            << c.bundleIdentifier << ": " << c.prefix << " | " << c.suffix;
    }
}

TEST(ContextModeInference, CuesComeFromTheLastCharactersAndLines)
{
    const FocusedInputContext writer = fieldOf("com.example.Writer", "Writer");
    // A cue more than 800 characters before the end is not seen.
    EXPECT_EQ(inferredContextMode(writer, "Our launch " + std::string(800, 'x'), ""), Mode::generalWriting);
    EXPECT_EQ(inferredContextMode(writer, "Our launch " + std::string(780, 'x'), ""), Mode::marketingSocial);
    // Line tests look at the last line of the prefix followed by the suffix.
    EXPECT_EQ(inferredContextMode(writer, "if (a < b) {\nThe plan", ""), Mode::generalWriting);
    EXPECT_EQ(inferredContextMode(writer, "The plan", "if (a < b) {"), Mode::codeEditor);
}

}  // namespace
}  // namespace quillora
