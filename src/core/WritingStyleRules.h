#pragma once

// The one sanitizer of the user's short free-text writing-style rules, applied by every
// writer of those rules (settings store, request factory, prompt builders).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

inline constexpr size_t kMaxWritingStyleRules = 10;
inline constexpr size_t kMaxWritingStyleRuleCharacters = 72;

// One rule with secrets replaced by "redacted credential", whitespace runs and line breaks
// collapsed to single spaces, dashes and spaces trimmed from both ends (list markers go) and
// cut to 72 characters; none when nothing is left.
std::optional<std::string> sanitizedWritingStyleRule(std::string_view rule);

// The characters of the rule as sanitized, before the cut to 72.
size_t writingStyleRuleCharacterCount(std::string_view rule);

// Why a rule the user typed cannot be added to `rules` as it is: it is longer than 72
// characters, which would cut it, or there are 10 rules already. None when it can be (a blank
// rule or one equal to a stored one is not refused: adding it changes nothing).
std::optional<std::string> writingStyleRuleProblem(std::string_view rule, const std::vector<std::string>& rules);

// The sanitized rules in input order, without dropped rules and without a rule equal to an
// earlier kept one ignoring case; at most 10.
std::vector<std::string> sanitizedWritingStyleRules(const std::vector<std::string>& rules);

}  // namespace quillora
