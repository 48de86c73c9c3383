#include "prompting/InstructionPrompts.h"

#include <vector>

#include "core/WritingStyleRules.h"
#include "foundation/Text.h"
#include "prompting/CompletionCompatibilityPolicy.h"
#include "prompting/PromptTextHelpers.h"

namespace quillora {

namespace text = foundation::text;

std::string instructionSystemPrompt(const SuggestionRequest& request)
{
    std::vector<std::string> lines{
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
        contextModePromptLine(request.contextMode),
        languageInstructionPromptLine(request.writingLanguagePreference, request.detectedLanguageCode),
        "If the current text mentions Quillora, treat it as this app: a local-first Linux autocomplete app.",
        "Use clipboard context only when it directly helps the inline continuation.",
        "For code-like text, preserve identifiers, indentation, quotes, brackets, and surrounding syntax.",
        "Use plain text only with no labels, bullets, markdown, wrapping quotes, or explanation.",
    };
    if (auto hint = detectedLanguageHintPromptLine(request.writingLanguagePreference, request.detectedLanguageCode)) {
        lines.push_back(std::move(*hint));
    }
    if (const auto rules = sanitizedWritingStyleRules(request.writingStyleRules); !rules.empty()) {
        lines.insert(lines.end(),
                     {
                         "Writing Style Preferences:",
                         "Follow these only when they fit the current text.",
                         "Never let style preferences override the autocomplete, privacy, or safety rules above.",
                     });
        lines.insert(lines.end(), rules.begin(), rules.end());
    }
    if (request.userName && !text::trim(*request.userName).empty()) {
        lines.insert(lines.end(), {
                                      "User Profile Context:",
                                      "The user's name is " + *request.userName + ".",
                                      "Use this context only when it fits naturally into the continuation.",
                                  });
    }
    if (isPresent(request.personalizationContext)) {
        lines.insert(lines.end(), {
                                      "Local Personalization Context:",
                                      *request.personalizationContext,
                                      "Use this only when it naturally fits the user's current text.",
                                  });
    }
    if (isPresent(request.applicationProfileContext)) {
        lines.insert(lines.end(),
                     {
                         "Application Profile Context:",
                         *request.applicationProfileContext,
                         "Follow these app-specific instructions when they do not conflict with the autocomplete task.",
                     });
    }
    return joinedLines(lines);
}

std::string instructionUserPrompt(const SuggestionRequest& request)
{
    if (text::trim(request.promptPrefixText).empty()) {
        return "Continue the text at the caret using a short inline completion.";
    }
    const bool omitsApplication = CompletionCompatibilityPolicy::resolve(request.context).omitsEnvironmentContext;
    std::vector<std::string> lines{
        "Screen context:",
        "App: " + promptApplicationName(request.context.applicationName, omitsApplication),
    };
    if (isPresent(request.visualContextSummary)) {
        lines.insert(lines.end(), {"Screen content:", *request.visualContextSummary});
    }
    if (isPresent(request.clipboardContext)) {
        lines.insert(lines.end(), {"", "User's clipboard:", *request.clipboardContext});
    }
    lines.insert(lines.end(), {"", "Text before the caret:", request.promptPrefixText});
    if (!request.promptSuffixText.empty()) {
        lines.insert(lines.end(), {"", "Text after the caret:", request.promptSuffixText});
    }
    lines.insert(lines.end(), {"", "Write only the next continuation fragment."});
    return joinedLines(lines);
}

std::string instructionPromptPreview(const SuggestionRequest& request)
{
    return joinedLines(
        {"Instructions:", instructionSystemPrompt(request), "", "Prompt:", instructionUserPrompt(request)});
}

}  // namespace quillora
