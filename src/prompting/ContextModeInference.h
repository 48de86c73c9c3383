#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/ApplicationProfileRule.h"
#include "core/FocusedInputContext.h"
#include "core/SuggestionContextMode.h"
#include "core/SuggestionSettingsSnapshot.h"

namespace quillora {

// The mode an override names for a field: its application profile's, else the settings' one;
// none when neither names one, and the mode is inferred.
std::optional<SuggestionContextMode> overriddenContextMode(const ApplicationProfileRule* profile,
                                                           const SuggestionSettingsSnapshot& settings);

// The writing mode of a field when no override names one, from the application and from
// cues in the last 800 characters of the prefix window followed by the suffix, tried in this
// order: mixed scripts or Hindi and English words (multilingualCodeSwitching); an agent
// prompt in a terminal (terminalAIPrompt); a code editor or code on the last line (code
// comment, editor chat or code editor); AI prompt phrases; a chat application; a mail
// application or mail phrases; support phrases; reply phrases with a discussion on screen
// (chatMessage); marketing phrases; a notes application or notes phrases; else
// generalWriting. Pure; any thread.
SuggestionContextMode inferredContextMode(const FocusedInputContext& context, std::string_view prefixWindow,
                                          std::string_view suffix,
                                          const std::optional<std::string>& screenText = std::nullopt);

}  // namespace quillora
