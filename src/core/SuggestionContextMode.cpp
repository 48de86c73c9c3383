#include "core/SuggestionContextMode.h"

namespace quillora {

std::string_view displayName(SuggestionContextMode mode)
{
    switch (mode) {
    case SuggestionContextMode::generalWriting: return "General writing";
    case SuggestionContextMode::emailReply: return "Email/reply";
    case SuggestionContextMode::chatMessage: return "Chat/message";
    case SuggestionContextMode::notesDocs: return "Notes/docs";
    case SuggestionContextMode::codeEditor: return "Code/editor";
    case SuggestionContextMode::codeEditorSidebarChat: return "Editor chat";
    case SuggestionContextMode::codeCommentDocstring: return "Code comment";
    case SuggestionContextMode::terminalAIPrompt: return "Terminal prompt";
    case SuggestionContextMode::aiPrompt: return "Prompt writing";
    case SuggestionContextMode::supportReply: return "Support reply";
    case SuggestionContextMode::marketingSocial: return "Marketing/social";
    case SuggestionContextMode::multilingualCodeSwitching: return "Multilingual";
    }
    return {};
}

std::string_view promptInstruction(SuggestionContextMode mode)
{
    switch (mode) {
    case SuggestionContextMode::generalWriting:
        return "Continue natural prose in the current style without adding framing.";
    case SuggestionContextMode::emailReply:
        return "Continue the current email or reply directly; do not add a greeting, sign-off, "
               "subject, or quoted reply unless the user has started one.";
    case SuggestionContextMode::chatMessage:
        return "Keep the continuation conversational, compact, and appropriate for a message thread.";
    case SuggestionContextMode::notesDocs:
        return "Continue the current note, document, or outline in the same structure without "
               "adding a heading unless the user has started one.";
    case SuggestionContextMode::codeEditor:
        return "Continue code, comments, docstrings, identifiers, or commit text using the existing "
               "syntax and indentation.";
    case SuggestionContextMode::codeEditorSidebarChat:
        return "Continue the editor sidebar message or developer prompt as draft text.";
    case SuggestionContextMode::codeCommentDocstring:
        return "Continue only the current comment, docstring, markdown, or commit prose while "
               "preserving comment markers and indentation.";
    case SuggestionContextMode::terminalAIPrompt:
        return "Continue only a natural-language AI-agent prompt in the terminal; never complete "
               "shell commands, paths, secrets, or flags.";
    case SuggestionContextMode::aiPrompt: return "Continue the instruction or prompt being drafted.";
    case SuggestionContextMode::supportReply:
        return "Continue as a clear, calm support response that stays specific to the existing draft.";
    case SuggestionContextMode::marketingSocial:
        return "Continue concise product, launch, or social copy in the same voice and format.";
    case SuggestionContextMode::multilingualCodeSwitching:
        return "Preserve the same language mix, script direction, and code-switching; do not "
               "translate or normalize it.";
    }
    return {};
}

}  // namespace quillora
