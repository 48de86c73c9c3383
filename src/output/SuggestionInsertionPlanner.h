#pragma once

// Turns accepted text into a SuggestionInsertionPlan at accept time: the text is cleaned and
// refused when empty or unsafe to type, the field's compatibility policy is derived again
// from the application and the web domain alone, and the policy with the shape of the text
// decide between key events and pasting. Pure; any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "core/FocusedWebContext.h"
#include "core/SuggestionInsertionPlan.h"
#include "output/SuggestionInsertionPlanningError.h"
#include "prompting/CompletionCompatibilityPolicy.h"

namespace quillora {

// `replacementCharacterCount`: characters before the caret to replace (0 for none; a
// negative count counts as 0). `allowsAccessibilityMutation`: the caller permits a direct
// edit of the field's value, which is then preferred in Chromium and Electron shells.
std::variant<SuggestionInsertionPlan, SuggestionInsertionPlanningError> makeInsertionPlan(
    std::string_view text, int64_t replacementCharacterCount, std::optional<std::string_view> bundleIdentifier,
    const std::optional<FocusedWebContext>& webContext, bool allowsAccessibilityMutation);

// The policy from the application and the web page alone (the field's secure flag is not
// known here): blocked for password managers, the terminal policy for terminals, else the
// default changed by every matching built-in rule in table order.
CompletionCompatibilityPolicy builtInCompatibilityRule(std::optional<std::string_view> bundleIdentifier,
                                                       const std::optional<FocusedWebContext>& webContext);

// Line breaks, more than 79 characters, or a character of two or more UTF-16 units (emoji,
// characters outside the basic plane, letters with combining marks) are pasted.
bool needsPasteInsertion(std::string_view text);
bool containsMultiUnitCharacter(std::string_view text);

// Whether a paste should match the destination's style.
bool prefersPasteAndMatchStyle(std::optional<std::string_view> bundleIdentifier,
                               const CompletionCompatibilityPolicy& policy);

// A control or format character other than the tab and the line feed.
bool containsUnsupportedControlCharacter(std::string_view text);

// The applications whose pastes match the destination's style: the known Chromium and Electron
// shells (chromiumShellBundleIdentifiers) but Visual Studio Code and Obsidian, and Mail. Built
// once on first use.
const std::set<std::string, std::less<>>& pasteAndMatchStyleBundleIdentifiers();

}  // namespace quillora
