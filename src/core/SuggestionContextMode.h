#pragma once

#include <array>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// The writing mode of a suggestion. Stored (in settings and in JSON profile records) as its
// raw value, the case name.
enum class SuggestionContextMode {
    generalWriting,
    emailReply,
    chatMessage,
    notesDocs,
    codeEditor,
    codeEditorSidebarChat,
    codeCommentDocstring,
    terminalAIPrompt,
    aiPrompt,
    supportReply,
    marketingSocial,
    multilingualCodeSwitching,
};

template <>
inline constexpr std::array<SuggestionContextMode, 12> allCases<SuggestionContextMode>{
    SuggestionContextMode::generalWriting,
    SuggestionContextMode::emailReply,
    SuggestionContextMode::chatMessage,
    SuggestionContextMode::notesDocs,
    SuggestionContextMode::codeEditor,
    SuggestionContextMode::codeEditorSidebarChat,
    SuggestionContextMode::codeCommentDocstring,
    SuggestionContextMode::terminalAIPrompt,
    SuggestionContextMode::aiPrompt,
    SuggestionContextMode::supportReply,
    SuggestionContextMode::marketingSocial,
    SuggestionContextMode::multilingualCodeSwitching,
};

constexpr std::string_view toRawValue(SuggestionContextMode mode)
{
    switch (mode) {
    case SuggestionContextMode::generalWriting: return "generalWriting";
    case SuggestionContextMode::emailReply: return "emailReply";
    case SuggestionContextMode::chatMessage: return "chatMessage";
    case SuggestionContextMode::notesDocs: return "notesDocs";
    case SuggestionContextMode::codeEditor: return "codeEditor";
    case SuggestionContextMode::codeEditorSidebarChat: return "codeEditorSidebarChat";
    case SuggestionContextMode::codeCommentDocstring: return "codeCommentDocstring";
    case SuggestionContextMode::terminalAIPrompt: return "terminalAIPrompt";
    case SuggestionContextMode::aiPrompt: return "aiPrompt";
    case SuggestionContextMode::supportReply: return "supportReply";
    case SuggestionContextMode::marketingSocial: return "marketingSocial";
    case SuggestionContextMode::multilingualCodeSwitching: return "multilingualCodeSwitching";
    }
    return {};
}

// The label of the mode in the settings window and in prompts, such as "General writing".
std::string_view displayName(SuggestionContextMode mode);
// The one instruction sentence that prompts carry for the mode.
std::string_view promptInstruction(SuggestionContextMode mode);

// The modes that write code or commands rather than prose: codeEditor, codeEditorSidebarChat,
// codeCommentDocstring and terminalAIPrompt.
constexpr bool isCodeLikeContextMode(SuggestionContextMode mode)
{
    switch (mode) {
    case SuggestionContextMode::codeEditor:
    case SuggestionContextMode::codeEditorSidebarChat:
    case SuggestionContextMode::codeCommentDocstring:
    case SuggestionContextMode::terminalAIPrompt: return true;
    default: return false;
    }
}

}  // namespace quillora
