#pragma once

// The two texts with which instruction-following models (hosted providers and the on-device
// model) are asked for a continuation: a system text with the rules and the side context,
// and a user text with the field's text around the caret. Both take the request's redacted
// caret texts (promptPrefixText, promptSuffixText). Pure functions of the request (the
// system text also reads the user's current locale); any thread.

#include <string>

#include "core/SuggestionRequest.h"

namespace quillora {

// Seventeen fixed lines (the length instruction, the mode line and the language line filled
// from the request), then, each when present, the language hint, the writing-style rules,
// the user's name, the personalization text and the application-profile text.
std::string instructionSystemPrompt(const SuggestionRequest& request);

// The application (or "Focused editor" where the field's policy omits it), the screen and
// clipboard texts, the text before and after the caret and the closing request; a fixed
// request to continue when the text before the caret is blank.
std::string instructionUserPrompt(const SuggestionRequest& request);

// "Instructions:", the system text, an empty line, "Prompt:" and the user text.
std::string instructionPromptPreview(const SuggestionRequest& request);

}  // namespace quillora
