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

// The sanitized rules in input order, without dropped rules and without a rule equal to an
// earlier kept one ignoring case; at most 10.
std::vector<std::string> sanitizedWritingStyleRules(const std::vector<std::string>& rules);

}  // namespace quillora
